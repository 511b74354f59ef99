#include "render/elf_file_check.h"

#if defined(__ELF__)

#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zelvane {

namespace {

// An open file read by offset, never moving its position.
class FileReader {
public:
    explicit FileReader(int descriptor) : descriptor_(descriptor) {}

    // The file's size; none when it cannot be told.
    bool size(std::uint64_t& bytes) const {
        struct stat status {};
        if (fstat(descriptor_, &status) != 0) return false;
        bytes = static_cast<std::uint64_t>(status.st_size);
        return true;
    }

    // Exactly `count` bytes from `offset`, or false.
    bool read(void* into, std::size_t count, std::uint64_t offset) const {
        auto* bytes = static_cast<char*>(into);
        while (count > 0) {
            const ssize_t got = pread(descriptor_, bytes, count, static_cast<off_t>(offset));
            if (got <= 0) return false;
            bytes += got;
            count -= static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
        return true;
    }

private:
    int descriptor_;
};

// The end of `count` items of `size` bytes from `offset`; the largest
// number where that passes every number.
std::uint64_t endOf(std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
    if (size != 0 && count > (UINT64_MAX - offset) / size) return UINT64_MAX;
    return offset + count * size;
}

std::string shortfall(std::uint64_t needed, std::uint64_t held) {
    const std::string reach =
        needed == UINT64_MAX ? "past the end of any file" : "to byte " + std::to_string(needed);
    return "the file is cut short: it holds " + std::to_string(held) + " bytes, its ELF headers reach " +
           reach + "; install it again";
}

// The furthest byte the headers of this machine's word size place in the
// file; 0 where they cannot be read, for dlopen to refuse them itself.
std::uint64_t furthestByte(const FileReader& file, std::uint64_t size) {
    ElfW(Ehdr) header{};
    if (size < sizeof header) return sizeof header;
    if (!file.read(&header, sizeof header, 0)) return 0;
    std::uint64_t furthest = sizeof header;
    if (header.e_phnum > 0) {
        if (header.e_phentsize != sizeof(ElfW(Phdr))) return 0;
        const std::uint64_t table = endOf(header.e_phoff, header.e_phnum, header.e_phentsize);
        if (table > size) return table;
        std::vector<ElfW(Phdr)> segments(header.e_phnum);
        if (!file.read(segments.data(), segments.size() * sizeof(ElfW(Phdr)), header.e_phoff)) return 0;
        for (const ElfW(Phdr) & segment : segments) {
            furthest = std::max(furthest, endOf(segment.p_offset, 1, segment.p_filesz));
        }
    }
    if (header.e_shnum > 0)
        furthest = std::max(furthest, endOf(header.e_shoff, header.e_shnum, header.e_shentsize));
    return furthest;
}

} // namespace

std::string elfFileShortfall(int descriptor) {
    const FileReader file(descriptor);
    std::uint64_t size = 0;
    unsigned char identity[EI_NIDENT] = {};
    if (!file.size(size) || size < EI_NIDENT || !file.read(identity, EI_NIDENT, 0)) return {};
    const bool ownKind =
        std::memcmp(identity, ELFMAG, SELFMAG) == 0 &&
        identity[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
        identity[EI_DATA] == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB);
    if (!ownKind) return {};
    const std::uint64_t needed = furthestByte(file, size);
    return needed > size ? shortfall(needed, size) : std::string();
}

} // namespace zelvane

#endif
