// The till's library; its units are added beside this file.
namespace till {
}
