#include "devices/byte_port.h"

namespace dev {

BytePort::~BytePort() = default;

} // namespace dev
