#include "render/program/access_acl.h"

#include <cerrno>
#include <cstddef>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace zelvane {

namespace {

constexpr const char* kAclAttribute = "system.posix_acl_access";
// The attribute: a 32-bit version, then entries of a 16-bit tag, 16 bits
// of rights and a 32-bit user or group id, all little-endian.
constexpr std::size_t kVersionBytes = 4;
constexpr std::size_t kEntryBytes = 8;
constexpr mode_t kAllRights = ACL_READ | ACL_WRITE | ACL_EXECUTE;

std::uint32_t littleEndian(const unsigned char* bytes, std::size_t count) {
    std::uint32_t number = 0;
    for (std::size_t i = count; i-- > 0;) number = number << 8 | bytes[i];
    return number;
}

void appendLittleEndian(std::vector<unsigned char>& bytes, std::uint32_t number, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<unsigned char>(number >> (8 * i)));
}

// The attribute's bytes; false where it cannot be read. A file without one
// has none: empty.
bool attributeOf(const std::string& path, std::vector<unsigned char>& bytes) {
    for (;;) {
        const ssize_t size = getxattr(path.c_str(), kAclAttribute, nullptr, 0);
        if (size < 0) return errno == ENODATA || errno == EOPNOTSUPP;
        bytes.resize(static_cast<std::size_t>(size));
        const ssize_t read = getxattr(path.c_str(), kAclAttribute, bytes.data(), bytes.size());
        if (read >= 0) {
            bytes.resize(static_cast<std::size_t>(read));
            return true;
        }
        // ERANGE: it grew since its size was asked.
        if (errno != ERANGE) return false;
    }
}

} // namespace

AccessAcl::AccessAcl(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (!attributeOf(path, bytes)) return;
    if (bytes.empty()) {
        read_ = true;
        return;
    }
    if (bytes.size() < kVersionBytes || (bytes.size() - kVersionBytes) % kEntryBytes != 0 ||
        littleEndian(bytes.data(), kVersionBytes) != POSIX_ACL_XATTR_VERSION) {
        return;
    }
    for (std::size_t at = kVersionBytes; at < bytes.size(); at += kEntryBytes) {
        entries_.push_back({.tag = static_cast<std::uint16_t>(littleEndian(&bytes[at], 2)),
                            .rights = static_cast<std::uint16_t>(littleEndian(&bytes[at + 2], 2)),
                            .id = littleEndian(&bytes[at + 4], 4)});
    }
    read_ = true;
}

mode_t AccessAcl::rightsOfEveryUserButTheOwner(mode_t mode) const {
    if (!read_) return 0;
    return entries_.empty() ? (mode >> 3) & mode & S_IRWXO : rightsOfEveryEntryButTheOwners();
}

void AccessAcl::limitOwningGroupAndEveryone() {
    const auto rights = static_cast<std::uint16_t>(rightsOfEveryEntryButTheOwners());
    for (Entry& entry : entries_) {
        if (entry.tag == ACL_GROUP_OBJ || entry.tag == ACL_OTHER) entry.rights = rights;
    }
}

mode_t AccessAcl::rightsOfEveryEntryButTheOwners() const {
    mode_t mask = kAllRights;
    for (const Entry& entry : entries_) {
        if (entry.tag == ACL_MASK) mask = entry.rights;
    }
    mode_t rights = kAllRights;
    for (const Entry& entry : entries_) {
        switch (entry.tag) {
        case ACL_USER:
        case ACL_GROUP_OBJ:
        case ACL_GROUP:
            rights &= entry.rights & mask;
            break;
        case ACL_OTHER:
            rights &= entry.rights;
            break;
        default:
            break;
        }
    }
    return rights;
}

bool AccessAcl::giveTo(int descriptor, mode_t mode) const {
    if (!read_) return false;
    if (entries_.empty()) {
        const bool none =
            fremovexattr(descriptor, kAclAttribute) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
        return none && fchmod(descriptor, mode) == 0;
    }
    std::vector<unsigned char> bytes;
    appendLittleEndian(bytes, POSIX_ACL_XATTR_VERSION, kVersionBytes);
    for (const Entry& entry : entries_) {
        appendLittleEndian(bytes, entry.tag, 2);
        appendLittleEndian(bytes, entry.rights, 2);
        appendLittleEndian(bytes, entry.id, 4);
    }
    return fsetxattr(descriptor, kAclAttribute, bytes.data(), bytes.size(), 0) == 0;
}

} // namespace zelvane
