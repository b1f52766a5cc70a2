// A save keeps what the file was: its owner and group when another member of the group saves it,
// its ACL and extended attributes, and every name it has.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "platform/disk/files.h"
#include "platform/disk/save.h"
#include "platform/disk/sys.h"

namespace nu::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t Owner = 4101, Member = 4102;
constexpr gid_t Group = 4100, MembersOwnGroup = 4103;

void Put(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Xattr(const fs::path& p, const char* name) {
    std::string v(256, 0);
    const ssize_t n = ::getxattr(p.c_str(), name, v.data(), v.size());
    return n < 0 ? "(none)" : v.substr(0, static_cast<size_t>(n));
}

// Runs `body` in a child as another user who belongs to Group; the child's exit status comes back.
int AsGroupMember(const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t groups[] = {Group};
        if (::setgroups(1, groups) != 0 ||
            ::setresgid(MembersOwnGroup, MembersOwnGroup, MembersOwnGroup) != 0 ||
            ::setresuid(Member, Member, Member) != 0)
            ::_exit(77);
        ::umask(022);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder the group shares, and in it a file of another member, group-writable.
struct SharedFolder {
    TempDir t;
    fs::path dir = t.path() / "shared";
    SharedFolder() {
        fs::create_directory(dir);
        EXPECT_EQ(::chown(t.path().c_str(), 0, 0), 0);
        EXPECT_EQ(::chmod(t.path().c_str(), 0755), 0);
        EXPECT_EQ(::chown(dir.c_str(), Owner, Group), 0);
        EXPECT_EQ(::chmod(dir.c_str(), 02770), 0);
        Put(dir / "DIETPRS.PRS", "OLD RECORDS");
        EXPECT_EQ(::chown((dir / "DIETPRS.PRS").c_str(), Owner, Group), 0);
        EXPECT_EQ(::chmod((dir / "DIETPRS.PRS").c_str(), 0660), 0);
    }
};

TEST(SaveKeeps, AGroupMembersSaveLeavesTheFileItsOwnersWithItsGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    SharedFolder s;
    const int status = AsGroupMember([&] {
        Files f({}, s.dir.string());
        if (!f.OpenRecords("DIETPRS.PRS", 11).ok() || !f.WriteRecord(1, "NEW RECORDS").ok()) return false;
        return f.Sync().ok() && f.ReplaceWhole("DIETPRS.PRS", "NEWER STILL").ok();
    });
    ASSERT_NE(status, 77) << "could not become another user";
    EXPECT_EQ(status, 0);
    struct stat st {};
    ASSERT_EQ(::stat((s.dir / "DIETPRS.PRS").c_str(), &st), 0);
    EXPECT_EQ(Read(s.dir / "DIETPRS.PRS"), "NEWER STILL");
    EXPECT_EQ(st.st_uid, Owner) << "the file became the member's";
    EXPECT_EQ(st.st_gid, Group);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_FALSE(fs::exists(s.dir / IntentName));
}

TEST(SaveKeeps, AnACLAndAUserAttributeSurviveASave) {
    TempDir t;
    const fs::path file = t.path() / "DIETPRS.PRS";
    Put(file, "OLD");
    // user::rw- user:1234:r-- group::r-- mask::r-- other::r--, as setfacl -m u:1234:r writes it.
    const unsigned char acl[] = {2, 0,    0,   0,   1,   0,   6,    0, 255, 255, 255, 255, 2,   0,    4,
                                 0, 0xd2, 4,   0,   0,   4,   0,    4, 0,   255, 255, 255, 255, 0x10, 0,
                                 4, 0,    255, 255, 255, 255, 0x20, 0, 4,   0,   255, 255, 255, 255};
    if (::setxattr(file.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) != 0 ||
        ::setxattr(file.c_str(), "user.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "this file system takes no ACLs or user attributes";
    const std::string aclBefore = Xattr(file, "system.posix_acl_access");
    Files f({}, t.path().string());
    ASSERT_TRUE(f.ReplaceWhole("DIETPRS.PRS", "NEW").ok());
    EXPECT_EQ(Read(file), "NEW");
    EXPECT_EQ(Xattr(file, "user.note"), "kept");
    EXPECT_EQ(Xattr(file, "system.posix_acl_access"), aclBefore);
    // And a folder's default ACL gives the saved file nothing the old one did not have.
    const fs::path plain = t.path() / "PLAIN.PRS";
    Put(plain, "OLD");
    const unsigned char dflt[] = {2, 0,    0,   0,   1,   0,   7,    0, 255, 255, 255, 255, 2,   0,    7,
                                  0, 0xd2, 4,   0,   0,   4,   0,    5, 0,   255, 255, 255, 255, 0x10, 0,
                                  7, 0,    255, 255, 255, 255, 0x20, 0, 5,   0,   255, 255, 255, 255};
    ASSERT_EQ(::setxattr(t.path().c_str(), "system.posix_acl_default", dflt, sizeof dflt, 0), 0);
    ASSERT_TRUE(f.ReplaceWhole("PLAIN.PRS", "NEW").ok());
    EXPECT_EQ(Xattr(plain, "system.posix_acl_access"), "(none)");
}

// Where the new file cannot be given what the old one was, the old file is rewritten in place,
// and a kill in the middle of that is undone from the intent record by the next open.
TEST(SaveKeeps, AFileOfAnotherOwnerIsRewrittenInPlaceAndAKillThereIsUndone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    for (int killAtWrite : {0, 1}) {
        SharedFolder s;
        const std::string before = Read(s.dir / "DIETPRS.PRS");
        const int status = AsGroupMember([&] {
            Files f({}, s.dir.string());
            if (killAtWrite) {
                // Killed half way through the rewrite: the file is torn until the next open.
                struct stat target {};
                ::stat((s.dir / "DIETPRS.PRS").c_str(), &target);
                sys::SetHook([target](const sys::Event& e) {
                    struct stat st {};
                    if (e.call == sys::Call::Pwrite && ::fstat(e.fd, &st) == 0 &&
                        st.st_ino == target.st_ino) {
                        (void)!::pwrite(e.fd, "TORN", 4, 0);
                        ::_exit(0);
                    }
                    return 0;
                });
            }
            return f.ReplaceWhole("DIETPRS.PRS", "A NEW TEXT OF ANOTHER LENGTH").ok();
        });
        ASSERT_NE(status, 77);
        EXPECT_EQ(status, 0);
        if (killAtWrite) {
            ASSERT_TRUE(fs::exists(s.dir / IntentName));
            ASSERT_NE(Read(s.dir / "DIETPRS.PRS"), before);
            Files again({}, s.dir.string());
            std::string bytes;
            ASSERT_TRUE(again.ReadWhole("DIETPRS.PRS", bytes).ok());
            EXPECT_EQ(bytes, before) << "the torn rewrite was undone";
        } else {
            EXPECT_EQ(Read(s.dir / "DIETPRS.PRS"), "A NEW TEXT OF ANOTHER LENGTH");
        }
        struct stat st {};
        ASSERT_EQ(::stat((s.dir / "DIETPRS.PRS").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, Owner);
        EXPECT_FALSE(fs::exists(s.dir / IntentName));
    }
}

}  // namespace
}  // namespace nu::test
