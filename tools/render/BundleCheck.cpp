/*
 * Checks a plug-in bundle before anything loads it: the directory must exist, its shared object
 * must exist, and the object's ELF header, program headers, file-backed segments and section
 * headers must all lie inside the file's size. OpenFile owns a read-only descriptor and reads
 * exact byte ranges with pread. within tests each range against the size without computing offset
 * plus length. checkBundle wraps any damage reason in a plug-in problem.
 */
#include "BundleCheck.h"

#include <elf.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace render {
namespace {

// The descriptor is closed on destruction; copying is deleted so it is never closed twice.
class OpenFile
{
public:
    explicit OpenFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    bool isOpen() const { return fd >= 0; }

    // pread may return fewer bytes than asked, so it loops. End of file (0) or an error returns
    // false, so a short file fails instead of leaving the buffer half filled.
    bool readAt(uint64_t offset, void* into, size_t bytes) const
    {
        auto* out = static_cast<char*>(into);
        while (bytes > 0)
        {
            const auto got = ::pread(fd, out, bytes, static_cast<off_t>(offset));
            if (got <= 0)
                return false;
            out += got;
            offset += static_cast<uint64_t>(got);
            bytes -= static_cast<size_t>(got);
        }
        return true;
    }

    int fd;
};

// Whether [offset, offset + length) lies within a file of size bytes, without
// overflowing on hostile values.
bool within(uint64_t offset, uint64_t length, uint64_t size)
{
    // Subtracting only after checking offset <= size cannot wrap. For example, with size 1000,
    // offset 900 and length 200, the test is 200 <= 100, which fails.
    return offset <= size && length <= size - offset;
}

std::string byteText(uint64_t n) { return std::to_string(n); }

} // namespace

// Trailing slashes are stripped, except a lone "/". A leading dot is kept as part of the name. For
// example, "/x/Foo.vst3/" gives "/x/Foo.vst3/Contents/x86_64-linux/Foo.so".
std::string bundleLibraryPath(const std::string& bundlePath)
{
    auto bundle = bundlePath;
    while (bundle.size() > 1 && bundle.back() == '/')
        bundle.pop_back();
    const auto slash = bundle.find_last_of('/');
    auto name = slash == std::string::npos ? bundle : bundle.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name = name.substr(0, dot);
    return bundle + "/Contents/x86_64-linux/" + name + ".so";
}

std::string damageOfSharedObject(const std::string& path)
{
    OpenFile file(path);
    if (! file.isOpen())
        return std::string("cannot open it: ") + std::strerror(errno);
    struct stat info {};
    // fstat works on the descriptor already open, so the size checked is that of the file that
    // will be read.
    if (::fstat(file.fd, &info) != 0 || ! S_ISREG(info.st_mode))
        return "it is not a regular file";
    const auto size = static_cast<uint64_t>(info.st_size);

    Elf64_Ehdr header {};
    if (size < sizeof header || ! file.readAt(0, &header, sizeof header))
        return "it is too short to be a shared object (" + byteText(size) + " bytes)";
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return "it is not an ELF shared object";
    // Only 64-bit, little-endian x86-64 objects pass.
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB
        || header.e_machine != EM_X86_64)
        return "it is not a 64-bit x86 shared object";
    if (header.e_type != ET_DYN)
        return "it is an ELF file, but not a shared object";
    // The entry size must match Elf64_Phdr, or the table could not be read as an array of that
    // struct.
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0)
        return "its program header table is malformed";

    // Computed in 64 bits; at most 65535 entries of 56 bytes each cannot overflow.
    const uint64_t programTable = static_cast<uint64_t>(header.e_phnum) * sizeof(Elf64_Phdr);
    if (! within(header.e_phoff, programTable, size))
        return "it is truncated: its program headers end past its " + byteText(size) + " bytes";
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (! file.readAt(header.e_phoff, segments.data(), programTable))
        return "its program headers cannot be read";
    for (const auto& segment : segments)
    {
        // Only segment types whose bytes come from the file are checked against its size.
        const bool mapped = segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC
                            || segment.p_type == PT_INTERP || segment.p_type == PT_NOTE;
        if (mapped && ! within(segment.p_offset, segment.p_filesz, size))
            return "it is truncated: a segment ends at byte " + byteText(segment.p_offset + segment.p_filesz)
                   + " of a file of " + byteText(size) + " bytes";
    }

    // A file with no section headers skips this whole part.
    if (header.e_shnum > 0)
    {
        if (header.e_shentsize != sizeof(Elf64_Shdr))
            return "its section header table is malformed";
        const uint64_t sectionTable = static_cast<uint64_t>(header.e_shnum) * sizeof(Elf64_Shdr);
        if (! within(header.e_shoff, sectionTable, size))
            return "it is truncated: its section headers end past its " + byteText(size) + " bytes";
        std::vector<Elf64_Shdr> sections(header.e_shnum);
        if (! file.readAt(header.e_shoff, sections.data(), sectionTable))
            return "its section headers cannot be read";
        for (const auto& section : sections)
            if (section.sh_type != SHT_NOBITS && section.sh_type != SHT_NULL
                && ! within(section.sh_offset, section.sh_size, size))
                return "it is truncated: a section ends at byte " + byteText(section.sh_offset + section.sh_size)
                       + " of a file of " + byteText(size) + " bytes";
    }
    return {};
}

Problem checkBundle(const std::string& bundlePath)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a directory is accepted as a bundle.
    if (::stat(bundlePath.c_str(), &info) != 0 || ! S_ISDIR(info.st_mode))
        return pluginProblem("plug-in bundle not found: " + bundlePath);
    const auto library = bundleLibraryPath(bundlePath);
    if (::stat(library.c_str(), &info) != 0)
        return pluginProblem("cannot load the plug-in " + bundlePath + ": it holds no " + library);
    const auto damage = damageOfSharedObject(library);
    if (! damage.empty())
        return pluginProblem("cannot load the plug-in " + bundlePath + ": " + library + " is damaged: " + damage);
    return {};
}

} // namespace render
