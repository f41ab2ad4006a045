/*
 * Commands are matched by their exact bytes, so a UID request with any other Le gets 6D00 rather
 * than the UID.
 */
#include "wallet/virtual_tag.h"

namespace virtual_wallet {

QByteArray VirtualTag::answer(QByteArrayView command) {
    if (command == QByteArray::fromHex("ffca000000"))
        return withStatus(_uid, 0x9000);
    if (isSelect(command))
        return withStatus({}, 0x6A82);
    return withStatus({}, 0x6D00);
}

} // namespace virtual_wallet
