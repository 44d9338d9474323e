/*
 * Builds a ZIP archive in memory in one forward pass. Each member is first reduced to its payload
 * and header values, then written as local header, name and payload. Those values are kept, with
 * the member's offset, until the central directory repeats them after the last payload. The end
 * record closes the archive with the directory's position and size, which are known only by then.
 */
#include "zip_writer.h"

#include "byte_writer.h"

#include <stdexcept>

#include <zlib.h>

namespace tvx::sampledata {
namespace {

// Fixed time stamp (2004-06-01 12:00:00) so archives are identical every run.
constexpr std::uint16_t kDosTime = 12 << 11;
// Packed as years since 1980, month, day: (24 << 9) | (6 << 5) | 1 = 0x30C1.
constexpr std::uint16_t kDosDate = ((2004 - 1980) << 9) | (6 << 5) | 1;


// Header values of one member, held so that its local header and directory entry agree, overrides
// included.
struct Prepared {
    Bytes payload;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t localOffset = 0;
};

Prepared prepare(const ZipMember& m) {
    Prepared p;
    // An explicit payload wins over compression; methodField changes only the number written, not
    // how the data is packed.
    p.payload = m.payload ? *m.payload : m.method == ZipMethod::Deflate ? deflateRaw(m.data) : m.data;
    p.method = m.methodField.value_or(static_cast<std::uint16_t>(m.method));
    p.flags = m.flags.value_or(0);
    // Checksum and size describe the uncompressed data, even when payload is overridden.
    p.crc = m.crc32.value_or(
        static_cast<std::uint32_t>(::crc32(0L, m.data.data(), static_cast<uInt>(m.data.size()))));
    p.compressedSize = m.compressedSize.value_or(static_cast<std::uint32_t>(p.payload.size()));
    p.size = m.size.value_or(static_cast<std::uint32_t>(m.data.size()));
    return p;
}

void putCommonFields(Bytes& out, const Prepared& p) {
    put16(out, p.flags);
    put16(out, p.method);
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, p.crc);
    put32(out, p.compressedSize);
    put32(out, p.size);
}

}  // namespace

Bytes deflateRaw(const Bytes& data) {
    z_stream s{};
    // Negative window bits give a raw stream without zlib header or trailer, as ZIP members
    // require.
    if (deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // The bound needs an initialised stream and leaves room to finish in a single deflate call.
    Bytes out(deflateBound(&s, static_cast<uLong>(data.size())));
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = ::deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    // Checked after deflateEnd so that a failure also releases the stream.
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

Bytes writeZip(const std::vector<ZipMember>& members, const ZipOptions& options) {
    Bytes out;
    std::vector<Prepared> prepared;
    prepared.reserve(members.size());
    for (const ZipMember& m : members) {
        Prepared p = prepare(m);
        // Taken before the header is appended: after a first member named "a" with 3 payload
        // bytes, the next offset is 30 + 1 + 3 = 34.
        p.localOffset = static_cast<std::uint32_t>(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        putCommonFields(out, p);
        put16(out, static_cast<std::uint32_t>(m.name.size()));
        put16(out, 0);
        putText(out, m.name);
        out.insert(out.end(), p.payload.begin(), p.payload.end());
        prepared.push_back(std::move(p));
    }
    const auto dirOffset = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Prepared& p = prepared[i];
        put32(out, 0x02014b50);
        put16(out, 20);
        put16(out, 20);
        putCommonFields(out, p);
        put16(out, static_cast<std::uint32_t>(members[i].name.size()));
        put16(out, 0);  // extra
        put16(out, 0);  // comment
        put16(out, 0);  // disk
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes
        put32(out, p.localOffset);
        putText(out, members[i].name);
    }
    // Measured before the end record is appended, which must not count towards it.
    const auto dirSize = static_cast<std::uint32_t>(out.size() - dirOffset);
    const auto count = static_cast<std::uint16_t>(members.size());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count for this disk and the total are equal in a single-disk archive, so an override
    // changes both.
    put16(out, options.entryCount.value_or(count));
    put16(out, options.entryCount.value_or(count));
    put32(out, options.directorySize.value_or(dirSize));
    put32(out, options.directoryOffset.value_or(dirOffset));
    put16(out, static_cast<std::uint32_t>(options.comment.size()));
    putText(out, options.comment);
    return out;
}

}  // namespace tvx::sampledata
