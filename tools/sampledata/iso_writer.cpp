/*
 * Lays out an ISO9660 image in memory and returns its bytes with the positions of its directory
 * records. Builder first turns the flat node list into a tree of entries that refer to each other
 * by index, with the root at 0. It then measures the folders, hands out blocks to path tables,
 * folders and files in that order, and only then allocates the image and fills it in. Sizes must
 * be known before positions, and positions before any record is written, since records and tables
 * contain them. Overrides from a node change what its record says, not where things are placed.
 */
#include "iso_writer.h"

#include <algorithm>
#include <stdexcept>

namespace tvx::sampledata {
namespace {

// Volume descriptors and the total image size go by this sector, even when the logical block is
// smaller.
constexpr std::uint64_t kSector = 2048;
constexpr std::uint64_t kFirstDescriptor = 16 * kSector;
// 2004-06-01 12:00:00, so images are identical every run.
constexpr std::uint8_t kRecordDate[7] = {104, 6, 1, 12, 0, 0, 0};
// Sixteen digits, the last two being hundredths of a second. The field's seventeenth byte, the
// offset from GMT, stays zero.
constexpr const char* kVolumeDate = "2004060112000000";

// A file or folder in the tree. Links are indices because entries_ may reallocate while it grows.
// The root is its own parent, which makes its ".." record and its path table entry point back to
// itself.
struct Entry {
    std::string name;
    std::string path;
    bool folder = false;
    const IsoNode* node = nullptr;  // none for an implied folder
    std::vector<std::size_t> children;
    std::size_t parent = 0;
    std::uint64_t extent = 0;  // in logical blocks
    std::uint64_t size = 0;    // bytes: data length, or the folder's records rounded to blocks
    std::uint32_t number = 0;  // folders: position in the path table, from 1
};

void setLe(Bytes& b, std::uint64_t at, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void setBe(Bytes& b, std::uint64_t at, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
}
// ISO9660 stores many numbers twice, little-endian then big-endian, so the field takes 2 * bytes.
// The value 2048 in two bytes becomes 00 08 08 00.
void setBoth(Bytes& b, std::uint64_t at, std::uint64_t v, int bytes) {
    setLe(b, at, v, bytes);
    setBe(b, at + bytes, v, bytes);
}
// Shorter text is padded with spaces and longer text is cut at `width`.
void setText(Bytes& b, std::uint64_t at, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
}

// Used both to measure and to write a record, so an overridden identifier also gets the room it
// needs.
std::string identifierOf(const Entry& e) {
    if (e.node && e.node->identifier) return *e.node->identifier;
    if (e.folder) return e.name;
    return e.name.find('.') == std::string::npos ? e.name + ".;1" : e.name + ";1";
}

// A pad byte keeps records at an even length: an 8-byte identifier gives 33 + 8 + 1 = 42, a 7-byte
// one 40. One byte gives the 34 used for "." and "..".
std::size_t recordLength(std::size_t idLength) { return 33 + idLength + (idLength % 2 == 0 ? 1 : 0); }

class Builder {
public:
    // Keeps a reference to the options and pointers into `nodes`, so both must outlive the
    // Builder.
    Builder(const std::vector<IsoNode>& nodes, const IsoOptions& options) : options_(options) {
        if (options.blockSize < 512 || options.blockSize > kSector) throw std::invalid_argument("ISO block size");
        entries_.push_back({"", "", true, nullptr, {}, 0, 0, 0, 0});
        for (const IsoNode& n : nodes) add(n);
    }

    // Meant to be called once, since it moves the finished image out.
    IsoImage build() {
        std::vector<std::size_t> folders = foldersInPathTableOrder();
        // A folder's size depends only on its identifiers' lengths, so it can be measured before
        // anything has a position.
        for (const std::size_t f : folders) entries_[f].size = folderSize(f);
        // The extra one is the terminator. With the default options there are two descriptors, and
        // the first free byte is 18 * 2048 = 36864.
        const std::size_t descriptorCount = options_.descriptorsBefore.size() + (options_.primary ? 1 : 0) + 1;
        position_ = kFirstDescriptor + descriptorCount * kSector;
        const std::uint64_t pathTableSize = pathTableBytes(folders);
        const std::uint64_t lTable = allocate(pathTableSize);
        const std::uint64_t mTable = allocate(pathTableSize);
        for (const std::size_t f : folders) entries_[f].extent = allocate(entries_[f].size);
        for (Entry& e : entries_) {
            // An empty file takes no block and records extent 0. The node pointer is set for each
            // file, because implied entries are folders.
            if (!e.folder) e.extent = e.node->data.empty() ? 0 : allocate(e.node->data.size());
            if (!e.folder) e.size = e.node->data.size();
        }
        const std::uint64_t total = (position_ + kSector - 1) / kSector * kSector;
        // Everything is placed by now, so the buffer is sized once. Padding and fields that are
        // not written rely on these zeros.
        image_.bytes.assign(total, 0);
        writeDescriptors(total, pathTableSize, lTable, mTable);
        writePathTable(folders, lTable, false);
        writePathTable(folders, mTable, true);
        for (const std::size_t f : folders) writeFolder(f);
        for (const Entry& e : entries_) {
            if (e.folder || e.node->data.empty()) continue;
            std::copy(e.node->data.begin(), e.node->data.end(), image_.bytes.begin() + static_cast<std::ptrdiff_t>(e.extent * bs()));
        }
        return std::move(image_);
    }

private:
    std::uint64_t bs() const { return options_.blockSize; }

    // Returns the entry of that name under `parent`, creating it if needed, so paths with a common
    // start share their folders.
    std::size_t child(std::size_t parent, const std::string& name, bool folder) {
        for (const std::size_t c : entries_[parent].children) {
            if (entries_[c].name == name) return c;
        }
        const std::string path = entries_[parent].path.empty() ? name : entries_[parent].path + "/" + name;
        entries_.push_back({name, path, folder, nullptr, {}, parent, 0, 0, 0});
        entries_[parent].children.push_back(entries_.size() - 1);
        return entries_.size() - 1;
    }

    // Walks the path one name at a time. "DATA/MAPS/A.MAP" passes through the folders DATA and
    // MAPS, then reaches the file A.MAP.
    void add(const IsoNode& node) {
        const bool folder = !node.path.empty() && node.path.back() == '/';
        const std::string path = folder ? node.path.substr(0, node.path.size() - 1) : node.path;
        std::size_t at = 0, current = 0;
        for (;;) {
            const std::size_t slash = path.find('/', at);
            const bool last = slash == std::string::npos;
            current = child(current, path.substr(at, last ? std::string::npos : slash - at), !last || folder);
            if (last) break;
            at = slash + 1;
        }
        // A folder that was implied earlier gets its node, and overrides, here. If a path is given
        // twice, the later node wins.
        entries_[current].node = &node;
    }

    std::vector<std::size_t> foldersInPathTableOrder() {
        std::vector<std::size_t> order{0};
        // Breadth first: `order` grows during the loop, so it is walked by index. Numbers start at
        // 1, and a parent is numbered before its children.
        for (std::size_t i = 0; i < order.size(); ++i) {
            entries_[order[i]].number = static_cast<std::uint32_t>(i + 1);
            for (const std::size_t c : entries_[order[i]].children) {
                if (entries_[c].folder) order.push_back(c);
            }
        }
        return order;
    }

    // Records never cross a block boundary: the rest of a block stays zero.
    template <typename F>
    std::uint64_t packRecords(std::size_t folder, F&& place) const {
        // Walks a folder's records and reports each offset to `place`. folderSize and writeFolder
        // both go through here, so the measured and the written layout agree. `special` is 0 for
        // ".", 1 for ".." and -1 for a child.
        std::uint64_t at = 0;
        const auto put = [&](std::size_t length, std::size_t entry, int special) {
            // With 2048-byte blocks, a 40-byte record due at 2030 would end at 2070, so it moves
            // to 2048.
            if (at % bs() + length > bs()) at = (at / bs() + 1) * bs();
            place(at, entry, special);
            at += length;
        };
        put(34, folder, 0);
        put(34, entries_[folder].parent, 1);
        for (const std::size_t c : entries_[folder].children) put(recordLength(identifierOf(entries_[c]).size()), c, -1);
        return (at + bs() - 1) / bs() * bs();
    }

    std::uint64_t folderSize(std::size_t folder) const {
        return packRecords(folder, [](std::uint64_t, std::size_t, int) {});
    }

    std::uint64_t pathTableBytes(const std::vector<std::size_t>& folders) const {
        std::uint64_t size = 0;
        for (const std::size_t f : folders) {
            // The root's identifier is a single zero byte. The root and a folder "DATA" need 10 +
            // 12 = 22 bytes; the steps must match those in writePathTable.
            const std::size_t id = f == 0 ? 1 : entries_[f].name.size();
            size += 8 + id + id % 2;
        }
        return size;
    }

    // Reserves whole blocks, at least one, and returns the first block's number. With 2048-byte
    // blocks and position_ at 36864, 22 bytes get block 18 and position_ moves to 38912.
    std::uint64_t allocate(std::uint64_t bytes) {
        const std::uint64_t block = (position_ + bs() - 1) / bs();
        position_ = (block + std::max<std::uint64_t>(1, (bytes + bs() - 1) / bs())) * bs();
        return block;
    }

    void writeRecord(std::uint64_t at, const Entry& e, const std::string& id, bool overrides) {
        Bytes& b = image_.bytes;
        // Overrides apply only to the record in the parent folder. The "." and ".." records and
        // the root record in the descriptor keep the real values.
        const bool own = overrides && e.node;
        b[at] = static_cast<std::uint8_t>(recordLength(id.size()));
        setBoth(b, at + 2, own && e.node->extent ? *e.node->extent : e.extent, 4);
        setBoth(b, at + 10, own && e.node->size ? *e.node->size : e.size, 4);
        std::copy(std::begin(kRecordDate), std::end(kRecordDate), b.begin() + static_cast<std::ptrdiff_t>(at + 18));
        b[at + 25] = e.folder ? 0x02 : 0x00;
        setBoth(b, at + 28, 1, 2);
        b[at + 32] = static_cast<std::uint8_t>(id.size());
        std::copy(id.begin(), id.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 33));
    }

    void writeFolder(std::size_t folder) {
        const std::uint64_t base = entries_[folder].extent * bs();
        image_.directories[entries_[folder].path] = base;
        // Offsets from packRecords are relative to the folder's start, hence `base`. The
        // identifiers of "." and ".." are the single bytes 0 and 1.
        packRecords(folder, [&](std::uint64_t at, std::size_t entry, int special) {
            if (special >= 0) {
                writeRecord(base + at, entries_[entry], std::string(1, static_cast<char>(special)), false);
                return;
            }
            writeRecord(base + at, entries_[entry], identifierOf(entries_[entry]), true);
            image_.records[entries_[entry].path] = base + at;
        });
    }

    // Called once for each byte order, with the same entries in the same order. Extents here are
    // the real ones, whatever a node overrides.
    void writePathTable(const std::vector<std::size_t>& folders, std::uint64_t block, bool bigEndian) {
        Bytes& b = image_.bytes;
        std::uint64_t at = block * bs();
        for (const std::size_t f : folders) {
            const Entry& e = entries_[f];
            const std::string id = f == 0 ? std::string(1, '\0') : e.name;
            b[at] = static_cast<std::uint8_t>(id.size());
            (bigEndian ? setBe : setLe)(b, at + 2, e.extent, 4);
            (bigEndian ? setBe : setLe)(b, at + 6, entries_[e.parent].number, 2);
            std::copy(id.begin(), id.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 8));
            at += 8 + id.size() + id.size() % 2;
        }
    }

    void writeDescriptors(std::uint64_t total, std::uint64_t pathTableSize, std::uint64_t lTable,
                          std::uint64_t mTable) {
        Bytes& b = image_.bytes;
        std::uint64_t at = kFirstDescriptor;
        // Captures `at` by reference, so it writes to whichever sector the position has reached.
        const auto header = [&](std::uint8_t type) {
            b[at] = type;
            setText(b, at + 1, "CD001", 5);
            b[at + 6] = 1;
        };
        // These descriptors get just the common header; the rest of the sector stays zero.
        for (const std::uint8_t type : options_.descriptorsBefore) {
            header(type);
            at += kSector;
        }
        if (options_.primary) {
            header(1);
            setText(b, at + 8, "", 32);
            setText(b, at + 40, options_.volumeId, 32);
            setBoth(b, at + 80, total / bs(), 4);
            setBoth(b, at + 120, 1, 2);
            setBoth(b, at + 124, 1, 2);
            // An override changes only this field; the layout keeps using bs().
            setBoth(b, at + 128, options_.blockSizeField.value_or(static_cast<std::uint16_t>(bs())), 2);
            setBoth(b, at + 132, pathTableSize, 4);
            setLe(b, at + 140, lTable, 4);
            setBe(b, at + 148, mTable, 4);
            // The root's record is 34 bytes long and so ends exactly where the text fields at 190
            // begin.
            writeRecord(at + 156, entries_[0], std::string(1, '\0'), false);
            image_.records[""] = at + 156;
            for (const std::uint64_t field : {190, 318, 446, 574}) setText(b, at + field, "", 128);
            for (const std::uint64_t field : {702, 739, 776}) setText(b, at + field, "", 37);
            for (const std::uint64_t field : {813, 830, 864}) setText(b, at + field, kVolumeDate, 16);
            // The expiration date: all digits zero mean that none is given.
            setText(b, at + 847, "0000000000000000", 16);
            b[at + 881] = 1;
            at += kSector;
        }
        header(255);
    }

    const IsoOptions& options_;
    std::vector<Entry> entries_;
    std::uint64_t position_ = 0;
    IsoImage image_;
};

}  // namespace

// The Builder lives only for this call, so the references it holds to the arguments stay valid.
IsoImage writeIso(const std::vector<IsoNode>& nodes, const IsoOptions& options) {
    return Builder(nodes, options).build();
}

}  // namespace tvx::sampledata
