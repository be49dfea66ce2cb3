/*
 * Packs a record as its unpacked length in eight bytes, lowest byte first, followed by a zlib
 * stream, and unpacks it again. The stored length lets unpackBlob size its buffer beforehand and
 * check the result afterwards.
 */
#include "archive/packed_blob.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

#include "archive/byte_coding.h"
#include "metadata/image_metadata.h"

namespace viewer {
namespace {

// A record is one image's texts and views; the texts alone are bounded by
// kMaxTextUnits code units, and a record holds them a few times over.
constexpr std::uint64_t kMaxUnpackedBytes = 64 * kMaxTextUnits;
constexpr int kLengthBytes = 8;

}  // namespace

std::string packBlob(std::string_view bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(kLengthBytes + size, '\0');
    const std::uint64_t length = bytes.size();
    // A length of 300 (0x12C) is written as 2C 01 and six zero bytes, whatever the byte order of
    // the machine.
    for (int i = 0; i < kLengthBytes; ++i) out[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    if (compress2(reinterpret_cast<Bytef*>(out.data() + kLengthBytes), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw std::runtime_error("索引に書く記録を圧縮できません。");
    }
    // compress2 took `size` as the room available and left the bytes written in it, so the unused
    // tail is cut off here.
    out.resize(kLengthBytes + size);
    return out;
}

std::string unpackBlob(std::string_view packed) {
    if (packed.size() < kLengthBytes) throw std::runtime_error(kDamagedRecordMessage);
    std::uint64_t length = 0;
    for (int i = 0; i < kLengthBytes; ++i) length |= static_cast<std::uint64_t>(static_cast<unsigned char>(packed[i])) << (8 * i);
    // Checked before the allocation, so a damaged length cannot ask for a huge buffer.
    if (length > kMaxUnpackedBytes) throw std::runtime_error(kDamagedRecordMessage);
    std::string out(length, '\0');
    uLongf size = static_cast<uLongf>(length);
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(packed.data() + kLengthBytes),
                              static_cast<uLong>(packed.size() - kLengthBytes));
    // A stream that unpacks without error but to fewer bytes than the stored length also counts as
    // damaged.
    if (rc != Z_OK || size != length) throw std::runtime_error(kDamagedRecordMessage);
    return out;
}

}  // namespace viewer
