#include "render/program/temporary_file.h"
#include "render/program/whole_file.h"
#include "tests/render/render_runner.h"
#include "tests/render/system_call_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace zelvane::test {
namespace {

// A file replaced is never readable by more users while its successor is
// written than it was: the temporary file is created no wider than it, and
// gets its mode exactly once complete.
TEST(TemporaryFiles, AreCreatedNoWiderThanTheFileTheyReplace) {
    ScratchFolder scratch;
    const mode_t mask = umask(0);
    umask(mask);
    for (const mode_t mode : {0600U, 0640U, 0644U, 0660U, 0664U}) {
        const std::string path = scratch.file("preset.cbor");
        std::ofstream(path) << "";
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        std::optional<mode_t> created;
        {
            const SystemCallLog log;
            TemporaryFile file(path);
            writeWholeFile(file, {0xA0});
            for (const SystemCall& call : log.calls()) {
                if (call.name == "open" && call.path.find(".partial-") != std::string::npos)
                    created = call.mode;
            }
        }
        ASSERT_TRUE(created.has_value()) << std::oct << mode;
        EXPECT_EQ(*created & ~mask & ~mode, 0U) << "created " << std::oct << *created << " over " << mode;
        struct stat replaced {};
        ASSERT_EQ(stat(path.c_str(), &replaced), 0);
        EXPECT_EQ(replaced.st_mode & 0777, mode) << std::oct << mode;
    }
}

// Where a replaced file's ACL cannot be carried over (its file system
// refuses it here), the mode alone gives the owning group and everyone only
// what every user but the owner had: the ACL's mask, which its mode's group
// bits hold, would give the owning group more, and a named user or group
// given less than everyone would gain, now one of everyone.
TEST(TemporaryFiles, AnAclThatCannotBeCarriedGivesNobodyMore) {
    ScratchFolder scratch;
    const std::string path = scratch.file("preset.cbor");
    const std::pair<std::string, mode_t> cases[] = {
        {"u:4331:rw,g::r,o::r", 0644},
        {"u:4331:---,g::rw,o::r", 0600},
        {"g:4333:r,g::rw,o::rw", 0644},
    };
    for (const auto& [acl, mode] : cases) {
        std::ofstream(path) << "";
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        ASSERT_TRUE(setfacl({"-m", acl, path}, scratch.path())) << acl;
        {
            SystemCallLog log;
            log.failSettingAttributes(EOPNOTSUPP);
            TemporaryFile file(path);
            writeWholeFile(file, {0xA0});
        }
        struct stat replaced {};
        ASSERT_EQ(stat(path.c_str(), &replaced), 0);
        EXPECT_EQ(replaced.st_mode & 0777, mode) << acl << ": " << std::oct << (replaced.st_mode & 0777);
        // Any ACL beyond the mode has a mask.
        EXPECT_EQ(aclOf(path, scratch.path()).find("mask::"), std::string::npos) << acl;
    }
}

// A name too long for the temporary name's suffix beside it is cut before
// the suffix at a character's start, stepping back over a character that
// runs across the cut and over nothing else: bytes that are no UTF-8 are
// cut where they fall.
TEST(TemporaryFiles, AreNamedAfterTheirPathCutAtACharactersStart) {
    ScratchFolder scratch;
    const std::string emoji = "\xf0\x9f\x8e\xb5";
    // The room NAME_MAX leaves before ".partial-" and 10 random letters.
    constexpr std::size_t kRoom = NAME_MAX - 19;
    const std::pair<std::string, std::size_t> cases[] = {
        {std::string(NAME_MAX, 'n'), kRoom},
        {std::string(kRoom - 4, 'n') + emoji + std::string(NAME_MAX - kRoom, 'n'), kRoom},
        {std::string(kRoom - 2, 'n') + emoji + std::string(NAME_MAX - kRoom - 2, 'n'), kRoom - 2},
        {"ab" + std::string(NAME_MAX - 2, '\x80'), kRoom},
    };
    for (const auto& [name, kept] : cases) {
        ASSERT_EQ(name.size(), std::size_t{NAME_MAX});
        const TemporaryFile file(scratch.file(name));
        const std::vector<std::string> names = scratch.names();
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].size(), kept + 19) << kept;
        EXPECT_EQ(names[0].substr(0, kept + 9), name.substr(0, kept) + ".partial-") << kept;
    }
}

// A temporary file that cannot be listed for removal on a signal (more
// pending than a signal handler removes) is refused without leaving the
// file or its descriptor behind.
TEST(TemporaryFiles, OneRefusedAfterItsCreationLeavesNothing) {
    ScratchFolder scratch;
    const TemporaryFile output(scratch.file("out.wav"));
    const TemporaryFile preset(scratch.file("preset.cbor"));
    const std::vector<std::string> pending = scratch.names();
    const std::size_t descriptors = openDescriptors();
    EXPECT_THROW(TemporaryFile(scratch.file("third.wav")), std::logic_error);
    EXPECT_EQ(scratch.names(), pending);
    EXPECT_EQ(openDescriptors(), descriptors);
}

} // namespace
} // namespace zelvane::test
