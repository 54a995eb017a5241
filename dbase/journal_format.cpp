/*
 * Lays out and reads back a journal: a header of magic, id and, per named file, its size, time and
 * head, sealed by a CRC-32C over all but the magic, then entries of kind, file index, offset,
 * length, bytes and CRC-32C, closed by a Commit entry. Encoders and readers follow one field
 * order. ReadContents checks the header, then walks entries until the commit, the end or the first
 * entry that fails a check, keeping what came before and naming the problem rather than throwing.
 * Its reads go through WindowReader's buffer.
 */
#include "dbase/journal_format.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/error.h"
#include "dbase/bytes.h"

namespace korvel::dbase::journal {
namespace {

void AppendU16(std::string& out, std::uint16_t value)
{
    char bytes[2];
    PutU16(bytes, value);
    out.append(bytes, 2);
}

void AppendU32(std::string& out, std::uint32_t value)
{
    char bytes[4];
    PutU32(bytes, value);
    out.append(bytes, 4);
}

void AppendU64(std::string& out, std::uint64_t value)
{
    AppendU32(out, static_cast<std::uint32_t>(value));
    AppendU32(out, static_cast<std::uint32_t>(value >> 32));
}

void AppendText(std::string& out, std::string_view text)
{
    AppendU16(out, static_cast<std::uint16_t>(text.size()));
    out.append(text);
}

// Reads fields from a byte string, refusing to read past its end.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
    // Every Take follows a Has check, so at_ never passes the end and this subtraction cannot
    // wrap.
    bool Has(std::size_t count) const { return bytes_.size() - at_ >= count; }
    std::size_t At() const { return at_; }

    std::optional<std::uint16_t> U16() { return Has(2) ? std::optional(ReadU16(Take(2))) : std::nullopt; }
    std::optional<std::uint32_t> U32() { return Has(4) ? std::optional(ReadU32(Take(4))) : std::nullopt; }
    std::optional<std::uint64_t> U64()
    {
        if (!Has(8))
            return std::nullopt;
        const char* p = Take(8);
        return ReadU32(p) | std::uint64_t{ReadU32(p + 4)} << 32;
    }
    std::optional<std::string> Text()
    {
        std::optional<std::uint16_t> length = U16();
        // A failure here has already consumed the length; every caller abandons the parse on
        // nullopt.
        if (!length || !Has(*length))
            return std::nullopt;
        return std::string(Take(*length), *length);
    }

private:
    const char* Take(std::size_t count)
    {
        const char* p = bytes_.data() + at_;
        at_ += count;
        return p;
    }
    std::string_view bytes_;
    std::size_t at_ = 0;
};

std::uint64_t ReadU64At(const char* p) { return ReadU32(p) | std::uint64_t{ReadU32(p + 4)} << 32; }

}  // namespace

namespace {

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// Tables for a reflected CRC-32 with `polynomial`, eight bytes a step.
CrcTables MakeCrcTables(std::uint32_t polynomial)
{
    // t[0] is the bytewise table: each byte shifted eight times through the reflected polynomial.
    CrcTables t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? polynomial ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    // t[k][n] is the effect of byte n followed by k zero bytes, so eight lookups combine eight
    // bytes in one step.
    for (std::size_t n = 0; n < 256; ++n)
        for (std::size_t k = 1; k < 8; ++k)
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}

std::uint32_t CrcWithTables(const CrcTables& tables, const char* data, std::size_t size, std::uint32_t crc)
{
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])); };
    // Inverting on entry and exit lets one block's result be passed as crc for the next, giving
    // the CRC of both together.
    crc = ~crc;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        // The first four bytes meet the running CRC and use tables 7 to 4, having the most bytes
        // after them; the last four use tables 3 to 0.
        std::uint32_t one = crc ^ (byte(i) | byte(i + 1) << 8 | byte(i + 2) << 16 | byte(i + 3) << 24);
        crc = tables[7][one & 0xFF] ^ tables[6][(one >> 8) & 0xFF] ^ tables[5][(one >> 16) & 0xFF] ^
              tables[4][one >> 24] ^ tables[3][byte(i + 4)] ^ tables[2][byte(i + 5)] ^ tables[1][byte(i + 6)] ^
              tables[0][byte(i + 7)];
    }
    for (; i < size; ++i)
        crc = tables[0][(crc ^ byte(i)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The processor's own CRC-32C instruction, eight bytes a step.
__attribute__((target("sse4.2"))) std::uint32_t Crc32cByProcessor(const char* data, std::size_t size,
                                                                    std::uint32_t crc)
{
    std::uint64_t value = ~crc;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        // The instruction computes the same reflected CRC-32C as the Castagnoli tables, so both
        // paths agree.
        value = __builtin_ia32_crc32di(value, word);
    }
    // The 64-bit form leaves the CRC in the low 32 bits, so narrowing loses nothing.
    std::uint32_t small = static_cast<std::uint32_t>(value);
    for (; i < size; ++i)
        small = __builtin_ia32_crc32qi(small, static_cast<unsigned char>(data[i]));
    return ~small;
}
#endif

}  // namespace

std::uint32_t Crc32(const char* data, std::size_t size, std::uint32_t crc)
{
    static const CrcTables tables = MakeCrcTables(0xEDB88320u);  // zlib's polynomial
    return CrcWithTables(tables, data, size, crc);
}

std::uint32_t Crc32c(const char* data, std::size_t size, std::uint32_t crc)
{
#if defined(__x86_64__) && defined(__GNUC__)
    // The processor is asked once; without SSE4.2, or in other builds, the tables are used.
    static const bool byProcessor = __builtin_cpu_supports("sse4.2");
    if (byProcessor)
        return Crc32cByProcessor(data, size, crc);
#endif
    static const CrcTables tables = MakeCrcTables(0x82F63B78u);  // Castagnoli's polynomial
    return CrcWithTables(tables, data, size, crc);
}

std::string EncodeHeader(const Header& header)
{
    // The time is stored as its unsigned bit pattern, which ReadHeader casts back, negatives
    // included.
    std::string bytes(kMagic, sizeof kMagic);
    AppendU64(bytes, header.id);
    AppendU32(bytes, static_cast<std::uint32_t>(header.files.size()));
    for (const FileAtStart& file : header.files) {
        AppendText(bytes, file.name);
        AppendU64(bytes, file.size);
        AppendU64(bytes, static_cast<std::uint64_t>(file.modificationTime));
        AppendText(bytes, file.head);
    }
    AppendU32(bytes, Crc32c(bytes.data() + sizeof kMagic, bytes.size() - sizeof kMagic));
    return bytes;
}

void AppendEntry(std::string& out, EntryKind kind, std::uint32_t file, std::uint64_t offset, std::string_view bytes)
{
    // The CRC is taken from start, so out may already hold earlier entries; the head fields sit at
    // bytes 0, 1, 5 and 13.
    const std::size_t start = out.size();
    out.push_back(static_cast<char>(kind));
    AppendU32(out, file);
    AppendU64(out, offset);
    AppendU32(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes);
    AppendU32(out, Crc32c(out.data() + start, out.size() - start));
}

std::string EncodeCommit(const CommitRecord& record)
{
    std::string bytes;
    AppendU32(bytes, record.entriesBefore);
    // No count of pairs is written; ParseCommit takes it from the header, so a commit lists one
    // pair per header file.
    for (const FileSizes& sizes : record.sizes) {
        AppendU64(bytes, sizes.beforeApply);
        AppendU64(bytes, sizes.final);
    }
    for (const std::string* text :
         {&record.after.keepAs, &record.after.predecessor, &record.after.removeKept, &record.after.refreshKept})
        AppendText(bytes, *text);
    std::string entry;
    // Framed as an ordinary entry of kind Commit with file and offset zero, so ReadContents checks
    // its CRC like any other.
    AppendEntry(entry, EntryKind::Commit, 0, 0, bytes);
    return entry;
}

std::optional<Header> ReadHeader(File& journal, const std::string& displayName)
{
    // A header holds at most a few files' names and heads.
    constexpr std::size_t kLongestHeader = 64u << 10;
    std::string bytes(kLongestHeader, '\0');
    bytes.resize(journal.ReadAt(0, bytes.data(), bytes.size()));
    // Wrong magic, a header cut short or a CRC mismatch gives nullopt: the file holds no usable
    // header.
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    Cursor cursor(std::string_view(bytes).substr(sizeof kMagic));
    Header header;
    std::optional<std::uint64_t> id = cursor.U64();
    std::optional<std::uint32_t> count = cursor.U32();
    if (!id || !count)
        return std::nullopt;
    header.id = *id;
    for (std::uint32_t i = 0; i < *count; ++i) {
        FileAtStart file;
        std::optional<std::string> name = cursor.Text();
        // Each field is read only if the one before was, so the single check on head covers all
        // four.
        std::optional<std::uint64_t> size = name ? cursor.U64() : std::nullopt;
        std::optional<std::uint64_t> time = size ? cursor.U64() : std::nullopt;
        std::optional<std::string> head = time ? cursor.Text() : std::nullopt;
        if (!head)
            return std::nullopt;
        file.name = std::move(*name);
        file.size = *size;
        file.modificationTime = static_cast<std::int64_t>(*time);
        file.head = std::move(*head);
        header.files.push_back(std::move(file));
    }
    const std::size_t end = sizeof kMagic + cursor.At();
    if (!cursor.Has(4) || Crc32c(bytes.data() + sizeof kMagic, end - sizeof kMagic) != ReadU32(bytes.data() + end))
        return std::nullopt;
    // A header whose CRC matched but whose heads are too long is damage, not an unfinished write,
    // so it throws: size 10 with a 20-byte head, say.
    for (const FileAtStart& file : header.files)
        if (file.head.size() > kHeadLength || file.head.size() > file.size)
            throw Error("The journal " + displayName + " is damaged: it keeps more of the file " + file.name +
                        " than the file held");
    return header;
}

namespace {

// fileCount comes from the header, as the record stores none; bytes after the four texts are
// ignored.
std::optional<CommitRecord> ParseCommit(std::string_view bytes, std::size_t fileCount)
{
    Cursor cursor(bytes);
    CommitRecord record;
    std::optional<std::uint32_t> entries = cursor.U32();
    if (!entries)
        return std::nullopt;
    record.entriesBefore = *entries;
    for (std::size_t i = 0; i < fileCount; ++i) {
        std::optional<std::uint64_t> before = cursor.U64();
        std::optional<std::uint64_t> final = before ? cursor.U64() : std::nullopt;
        if (!final)
            return std::nullopt;
        record.sizes.push_back({*before, *final});
    }
    for (std::string* text :
         {&record.after.keepAs, &record.after.predecessor, &record.after.removeKept, &record.after.refreshKept}) {
        std::optional<std::string> read = cursor.Text();
        if (!read)
            return std::nullopt;
        *text = std::move(*read);
    }
    return record;
}

}  // namespace

std::optional<Contents> ReadContents(File& journal, const std::string& displayName)
{
    std::optional<Header> header = ReadHeader(journal, displayName);
    if (!header)
        return std::nullopt;
    Contents contents;
    // Re-encoding the parsed header gives its exact length on disk, where the first entry starts.
    contents.entriesStart = EncodeHeader(*header).size();
    contents.header = std::move(*header);

    const std::uint64_t size = journal.Size();
    std::uint64_t at = contents.entriesStart;
    WindowReader reader(journal);
    while (true) {
        // Less than a head and a CRC left: at the exact end the walk finishes cleanly; five stray
        // bytes give the problem.
        if (size - at < kEntryHeadLength + 4) {
            if (at < size)
                contents.problem = "its last entry is incomplete";
            break;
        }
        const char* head = reader.Read(at, kEntryHeadLength).data();
        EntryRef ref{static_cast<EntryKind>(head[0]), ReadU32(head + 1), ReadU64At(head + 5), ReadU32(head + 13),
                     at + kEntryHeadLength};
        // The length is bounded before it sizes a read.
        if (ref.length > kLongestEntry || size - at < kEntryHeadLength + ref.length + 4) {
            contents.problem = "an entry at byte " + std::to_string(at) + " runs past the end of the journal";
            break;
        }
        // The whole entry, head to CRC, is read as one view so the CRC can cover it; the window
        // loaded for the head usually serves it.
        const std::string_view entry = reader.Read(at, kEntryHeadLength + ref.length + 4);
        if (entry.size() != kEntryHeadLength + ref.length + 4 ||
            Crc32c(entry.data(), kEntryHeadLength + ref.length) != ReadU32(entry.data() + kEntryHeadLength + ref.length)) {
            contents.problem = "the entry at byte " + std::to_string(at) + " is torn or damaged";
            break;
        }
        at += kEntryHeadLength + ref.length + 4;
        if (ref.kind == EntryKind::Commit) {
            std::optional<CommitRecord> record =
                ParseCommit(entry.substr(kEntryHeadLength, ref.length), contents.header.files.size());
            // The commit ends the walk and is accepted only if it counts exactly the entries read
            // before it.
            if (record && record->entriesBefore == contents.entries.size())
                contents.commit = std::move(record);
            else
                contents.problem = "its commit record does not fit its entries";
            break;
        }
        const bool known = ref.kind == EntryKind::Before || ref.kind == EntryKind::Spilled || ref.kind == EntryKind::After;
        // An entry must name a header file and lie inside its starting size; comparing with size
        // minus offset cannot overflow. Size 1000, offset 990, length 20 is refused.
        if (!known || ref.file >= contents.header.files.size() ||
            ref.offset > contents.header.files[ref.file].size ||
            ref.length > contents.header.files[ref.file].size - ref.offset) {
            contents.problem = "the entry at byte " + std::to_string(ref.at - kEntryHeadLength) +
                               " does not fit the files it names";
            break;
        }
        contents.entries.push_back(ref);
    }
    // Returned even with a problem: the entries before it are kept and the caller decides.
    return contents;
}

std::string_view WindowReader::Read(std::uint64_t offset, std::size_t size)
{
    // Reloads only when the range is not inside the window, reading at least kWindow bytes from
    // offset; near the end the view can be short. It points into window_ until the next reload.
    if (offset < start_ || offset + size > start_ + window_.size()) {
        window_.resize(std::max(size, kWindow));
        window_.resize(file_->ReadAt(offset, window_.data(), window_.size()));
        start_ = offset;
    }
    const std::size_t from = static_cast<std::size_t>(offset - start_);
    return std::string_view(window_).substr(std::min(from, window_.size()), size);
}

std::string_view ReadEntryBytes(WindowReader& journal, const EntryRef& entry)
{
    // entry.at is past the head, so only the entry's bytes are returned; a short read throws.
    const std::string_view bytes = journal.Read(entry.at, entry.length);
    if (bytes.size() != entry.length)
        throw Error("A journal entry could not be read back whole");
    return bytes;
}

bool IsSafeRelativePath(std::string_view path)
{
    // Only '/'-separated relative paths pass: a/b.dbf does; /a, a/, a//b, ../x and c:x fail, as
    // does any part with a backslash or a control character.
    if (path.empty() || path.front() == '/' || path.back() == '/')
        return false;
    std::size_t start = 0;
    // Running to size inclusive checks the part after the last '/'; start then passes the end and
    // the loop stops.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.find_first_of("\\:") != std::string_view::npos)
            return false;
        for (char c : part)
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
        start = end + 1;
    }
    return true;
}

}  // namespace korvel::dbase::journal
