// Opening beneath a folder on a real file system: which links the walk to
// a folder follows, and that nothing below the folder is reached through a
// link, a ".." or a file that is no file. And who the kernel says is at the
// other end of a loopback connection.
#include "platform/open_beneath.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/socket_peer.h"
#include "support/scoped_env.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

// Reads from offset 0 with pread, so the descriptor's own position does not move and a second call
// gives the same text. At most 64 bytes come back, and a failed read looks like an empty file.
std::string read_all(int fd) {
  char buffer[64];
  ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
}

// The tree has real/inner/file.mp4 holding "inside" and elsewhere/file.mp4 holding "outside", so
// the text read tells which file was reached. One link at the root leads to real; two links below
// real lead out to elsewhere.
class OpenBeneath : public ::testing::Test {
 protected:
  OpenBeneath() {
    fs::create_directories(root_ / "real" / "inner");
    std::ofstream(root_ / "real" / "inner" / "file.mp4") << "inside";
    fs::create_directories(root_ / "elsewhere");
    std::ofstream(root_ / "elsewhere" / "file.mp4") << "outside";
    fs::create_directory_symlink(root_ / "real", root_ / "linked");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "real" / "out");
    fs::create_symlink(root_ / "elsewhere" / "file.mp4", root_ / "real" / "inner" / "link.mp4");
    ::mkfifo((root_ / "real" / "pipe.mp4").c_str(), 0600);
  }
  qm::test::TempDir dir_;
  // Made canonical so that a link in the temporary folder's own path cannot decide a test. It must
  // stay below dir_, which initialises it.
  fs::path root_ = fs::canonical(dir_.path());
};

TEST_F(OpenBeneath, AFolderIsReachedThroughOurOwnLinksOnly) {
  // The mode is set outright because the answer for a link depends on who may write in the folder
  // that holds it.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::replace);
  auto ours = folder_open_walking(root_ / "linked" / "inner");
  ASSERT_TRUE(ours) << ours.error();
  auto file = file_open_beneath(ours->get(), "file.mp4");
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(read_all(file->get()), "inside");

  // The same link in a folder others may write in is theirs as much as ours.
  for (fs::perms shared : {fs::perms::all, fs::perms::all | fs::perms::sticky_bit,
                           fs::perms::owner_all | fs::perms::group_all}) {
    fs::permissions(root_, shared, fs::perm_options::replace);
    auto refused = folder_open_walking(root_ / "linked" / "inner");
    EXPECT_FALSE(refused) << static_cast<int>(shared);
    // The same folder opens by its real name under each of these modes, so the refusal above comes
    // from the link and not from the mode alone.
    EXPECT_TRUE(folder_open_walking(root_ / "real" / "inner")) << static_cast<int>(shared);
  }
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::replace);
  // The last part must be a folder, and the path must start at the root.
  EXPECT_FALSE(folder_open_walking(root_ / "real" / "inner" / "file.mp4"));
  EXPECT_FALSE(folder_open_walking("relative/path"));
}

TEST_F(OpenBeneath, NothingBelowTheFolderIsReachedButItsOwnFiles) {
  auto folder = folder_open_walking(root_ / "real");
  ASSERT_TRUE(folder) << folder.error();
  auto inside = file_open_beneath(folder->get(), "inner/file.mp4");
  ASSERT_TRUE(inside) << inside.error();
  EXPECT_EQ(read_all(inside->get()), "inside");
  // A ".." is accepted as long as the walk stays inside the folder.
  EXPECT_TRUE(file_open_beneath(folder->get(), "inner/../inner/file.mp4"));
  // The second name passes a folder link, the next two climb out by "..": inner, back to real,
  // then up to the root. The pipe and the folder do exist but are no regular files.
  for (const char* refused : {"inner/link.mp4", "out/file.mp4", "../elsewhere/file.mp4", "inner/../../elsewhere/file.mp4",
                              "pipe.mp4", "inner", "missing.mp4", "", "/etc/hostname"}) {
    EXPECT_FALSE(file_open_beneath(folder->get(), refused)) << refused;
  }
  auto placed = place_open({root_ / "real", "inner/file.mp4"});
  ASSERT_TRUE(placed);
  EXPECT_EQ(read_all(placed->get()), "inside");
}

TEST(SocketPeer, TheOtherEndOfALoopbackConnectionIsOurs) {
  OwnedFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // The port stays 0, so the kernel picks a free one at bind; getsockname writes it back into this
  // address for connect to use.
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(listener.get(), 1), 0);
  socklen_t length = sizeof at;
  ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&at), &length), 0);
  OwnedFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // The listen queue completes the connection, so one thread can connect first and accept
  // afterwards without blocking.
  ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  OwnedFd accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_TRUE(accepted);
  EXPECT_EQ(tcp_peer_user(accepted.get()), ::geteuid());
  // A listening socket has no other end, which gives no user rather than a wrong one.
  EXPECT_EQ(tcp_peer_user(listener.get()), std::nullopt);
}

}  // namespace
}  // namespace qm::platform
