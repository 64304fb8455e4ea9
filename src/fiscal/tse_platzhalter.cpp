// The fiscalisation library; its units are added beside this file.
namespace fiscal {
}
