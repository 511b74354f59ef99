#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zelvane {

// A file's access ACL, the rights it gives beyond its mode (named users and
// groups, a mask), as the kernel hands it over in the attribute
// system.posix_acl_access; none for a file its mode says all about. Read
// from one file to be carried to the file that replaces it, as cp -p does.
class AccessAcl {
public:
    // The ACL of the file at `path`, a link followed.
    explicit AccessAcl(const std::string& path);

    // The rights (read, write, execute, as a mode's bits for everyone) that
    // every user but the owner had: each named user and group and the
    // owning group within the mask, and everyone else; of a file of `mode`
    // with no ACL, what its group and everyone both had. None where the ACL
    // could not be read.
    mode_t rightsOfEveryUserButTheOwner(mode_t mode) const;

    // For a file that takes another group than the old file's: that group
    // and everyone get only what every user but the owner had, as the old
    // group's members now count as everyone; named users and groups keep
    // what they had. Nothing to do where there is no ACL.
    void limitOwningGroupAndEveryone();

    // Gives the file open as `descriptor` this ACL, which sets its mode's
    // bits too, in one step; where there is none, `mode`, taking away any
    // ACL it has (one inherited from its folder's default ACL). False when
    // it cannot.
    bool giveTo(int descriptor, mode_t mode) const;

private:
    // The rights every entry but the owner's gives, within the mask but for
    // everyone's.
    mode_t rightsOfEveryEntryButTheOwners() const;

    struct Entry {
        std::uint16_t tag = 0;
        std::uint16_t rights = 0;
        std::uint32_t id = 0;
    };

    std::vector<Entry> entries_; // empty: none beyond the mode
    bool read_ = false;
};

} // namespace zelvane
