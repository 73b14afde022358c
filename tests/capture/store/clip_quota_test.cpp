// The clip quota over seeded rows on a real clips.db, with small files
// standing in for clips whose stored sizes are large.
#include <gtest/gtest.h>

#include "capture/clip_store_fixture.h"
#include "capture/ffmpeg/ffmpeg_fixture.h"
#include "capture/store/clip_insert.h"
#include "capture/store/clip_rows.h"

namespace qm::capture::testing {
namespace {

// Stored sizes are given in MiB, against a quota of 1 GiB, which is 1024 of them.
constexpr std::int64_t kMiB = std::int64_t{1} << 20;

class ClipQuotaTest : public OpenClipStoreTest {
 protected:
  // A clip with its video, thumbnail and one track file on disk.
  std::int64_t seed(const std::string& name, std::int64_t created_at, std::int64_t size, bool pinned = false) {
    // size goes into the row only; the files hold one byte each, so pruning by sizes on disk would
    // remove nothing. created_at also fills the timestamp column.
    const fs::path video = clips() / (name + ".mp4");
    const fs::path thumbnail = clips() / "thumbs" / (name + ".jpg");
    write_file(video, "v");
    write_file(thumbnail, "t");
    // The insert and the read of its row id share one use of the connection, so the id belongs to
    // this insert.
    auto id = store_->with_connection([&](store::Connection& db) -> Result<std::int64_t> {
      TRY(db.exec("INSERT INTO clips (timestamp, file_path, thumbnail_path, created_at, file_size_bytes, pinned) "
                  "VALUES (?1, ?2, ?3, ?1, ?4, ?5)",
                  {created_at, video.string(), thumbnail.string(), size, pinned}));
      return db.last_insert_rowid();
    });
    EXPECT_TRUE(id);
    // The track file's name holds the row id, so it can't be written before the insert.
    write_file(clips() / "tracks" / fmt::format("clip_{}_t0.m4a", *id), "a");
    return *id;
  }
  std::vector<std::int64_t> ids() {
    std::vector<std::int64_t> out;
    const auto rows = clip_rows_query(*store_, kClipsNewestFirst).value();
    for (const ClipRecord& r : rows) out.push_back(r.id);
    return out;
  }
  fs::path clips() const { return capture_dir() / "clips"; }
};

TEST(ClipQuota, GibibytesWithAStoredZeroCountingAsOne) {
  EXPECT_EQ(clip_quota_bytes(0), std::uint64_t{1} << 30);
  EXPECT_EQ(clip_quota_bytes(1), std::uint64_t{1} << 30);
  EXPECT_EQ(clip_quota_bytes(20), std::uint64_t{20} << 30);
  // The largest setting needs 62 bits, so the value must be widened before the shift.
  EXPECT_EQ(clip_quota_bytes(UINT32_MAX), std::uint64_t{UINT32_MAX} << 30);
}

TEST_F(ClipQuotaTest, OnceTheTotalPassesTheQuotaOlderUnpinnedClipsGoWithTheirFiles) {
  const std::int64_t newest = seed("a", 4, 600 * kMiB);
  const std::int64_t second = seed("b", 3, 300 * kMiB);
  const std::int64_t pinned = seed("c", 2, 200 * kMiB, true);
  const std::int64_t oldest = seed("d", 1, 100 * kMiB);

  // Counted from the newest, the sizes run 600, 900, 1100 and 1200 MiB against 1024. The pinned
  // clip passes the quota but stays, and the oldest goes. Pinned sizes do count: without them the
  // total would be 1000 and the oldest would fit. The second clip stays although 1100 MiB remain,
  // so pruning doesn't go on until the total fits.
  ASSERT_TRUE(clip_quota_prune(*store_, clip_quota_bytes(1), newest));
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{newest, second, pinned}));
  EXPECT_EQ(files_below(clips()), (std::vector<std::string>{"a.mp4", "b.mp4", "c.mp4", "thumbs/a.jpg", "thumbs/b.jpg",
                                                           "thumbs/c.jpg", fmt::format("tracks/clip_{}_t0.m4a", newest),
                                                           fmt::format("tracks/clip_{}_t0.m4a", second),
                                                           fmt::format("tracks/clip_{}_t0.m4a", pinned)}));
  (void)oldest;
}

TEST_F(ClipQuotaTest, TheClipJustStoredStaysEvenWhenItAloneIsOverTheQuota) {
  const std::int64_t older = seed("old", 1, 10 * kMiB);
  const std::int64_t fresh = seed("new", 2, 2048 * kMiB);
  // The last argument names the clip to keep. At 2048 MiB it is twice the quota by itself, so the
  // older clip goes despite its mere 10 MiB.
  ASSERT_TRUE(clip_quota_prune(*store_, clip_quota_bytes(1), fresh));
  EXPECT_EQ(ids(), std::vector<std::int64_t>{fresh});
  EXPECT_TRUE(fs::exists(clips() / "new.mp4"));
  EXPECT_FALSE(fs::exists(clips() / "old.mp4"));
  (void)older;
}

TEST_F(ClipQuotaTest, APrunedRowRemovesOnlyRegularFiles) {
  // A row may name a link or a folder by now; neither it nor what it points
  // at is the clip's to remove.
  const fs::path precious = root_ / "precious.mp4";
  write_file(precious, "keep me");
  fs::create_directories(root_ / "a-folder.jpg");
  // Inserted directly because seed would write regular files at these paths.
  ASSERT_TRUE(store_->exec("INSERT INTO clips (timestamp, file_path, thumbnail_path, created_at, file_size_bytes) "
                           "VALUES (1, ?1, ?2, 1, ?3)",
                           {(root_ / "link.mp4").string(), (root_ / "a-folder.jpg").string(), 2048 * kMiB}));
  fs::create_symlink(precious, root_ / "link.mp4");

  // With no clip named as just stored, nothing shields the only row, and its 2048 MiB put it over
  // the quota.
  ASSERT_TRUE(clip_quota_prune(*store_, clip_quota_bytes(1), std::nullopt));
  EXPECT_TRUE(ids().empty());
  // is_symlink looks at the link itself, while reading precious below shows that its target was
  // left whole.
  EXPECT_TRUE(fs::is_symlink(root_ / "link.mp4"));
  EXPECT_EQ(read_file(precious), "keep me");
  EXPECT_TRUE(fs::is_directory(root_ / "a-folder.jpg"));
}

}  // namespace
}  // namespace qm::capture::testing
