/*
 * Replaces, links, moves and removes files so that a crash leaves a name with its old or its new
 * content rather than half of it. New content goes to a temporary name in the same folder, is
 * flushed, and is renamed over the target; then the folder is flushed so the rename itself lasts.
 * Named steps between these actions are reported to an optional hook. Temporaries left by an
 * interrupted run are recognised by name and removed by the sweep.
 */
#include <korel/Engine.h>
#include <korel/platform/DurableFile.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korel {

namespace fs = std::filesystem;

namespace {

std::function<void(const char*)>& Hook()
{
    static auto* h = new std::function<void(const char*)>();
    return *h;
}

// Announces a point in the sequence. An exception from the hook travels through the calling
// operation like a failure of its own.
void Step(const char* name)
{
    if (Hook()) Hook()(name);
}

// Takes the error number as a parameter so that callers can save errno before a cleanup call
// overwrites it.
[[noreturn]] void Fail(const char* what, const fs::path& a, int err, const fs::path& b = {})
{
    if (b.empty()) throw fs::filesystem_error(what, a, std::error_code(err, std::generic_category()));
    throw fs::filesystem_error(what, a, b, std::error_code(err, std::generic_category()));
}

// Closes the descriptor when the scope ends, also on an error.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
    // Gives up ownership, so the destructor will not close the same descriptor again.
    int release()
    {
        int f = fd;
        fd = -1;
        return f;
    }
};

void SyncFile(const fs::path& p)
{
    Fd f{::open(p.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) Fail("cannot open", p, errno);
    if (::fsync(f.fd) != 0) Fail("cannot flush", p, errno);
}

// A new, renamed or removed name is an entry of its folder, and flushing the file does not cover
// it. An empty path, as for a bare file name, means the current folder.
void SyncFolder(const fs::path& folder)
{
    fs::path dir = folder.empty() ? fs::path(".") : folder;
    Fd f{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (f.fd < 0) Fail("cannot open folder", dir, errno);
    if (::fsync(f.fd) != 0) Fail("cannot flush folder", dir, errno);
}

void WriteAll(int fd, const char* data, size_t size, const fs::path& p)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("cannot write", p, errno);
        }
        // write may accept less than asked: if 60 of 100 bytes go out, the next round sends the
        // remaining 40 from where it stopped.
        data += n;
        size -= size_t(n);
    }
}

}  // namespace

namespace {
const EngineReset s_reset([] { DurableFile::SetStepHook(nullptr); });
}  // namespace

void DurableFile::SetStepHook(std::function<void(const char*)> hook) { Hook() = std::move(hook); }

namespace {

constexpr const char* kTempMark = ".tmp-";
constexpr size_t kTempRandomLength = 6;  // mkostemp's XXXXXX

// "<folder>/.<name>.tmp-": the start of a temporary's name beside `dst`, which the start-up sweep recognises.
std::string TempPrefix(const fs::path& dst)
{
    fs::path folder = dst.parent_path();
    // For "save/a.json" this gives "save/.a.json.tmp-". Staying in the target's folder is what
    // lets the later rename work without crossing file systems.
    return ((folder.empty() ? fs::path(".") : folder) / ("." + dst.filename().string() + kTempMark)).string();
}

// Fills a fresh temporary file beside `dst` through `fill`, flushes it and renames it over `dst`; the temporary
// is removed again when anything fails.
template <class Fill>
void ReplaceThroughTemporary(const fs::path& dst, Fill fill)
{
    fs::path folder = dst.parent_path();
    std::string tmpl = TempPrefix(dst) + "XXXXXX";
    // mkostemp writes the chosen letters into the buffer, so it needs a writable, null-terminated
    // copy.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    Fd out{::mkostemp(name.data(), O_CLOEXEC)};
    if (out.fd < 0) Fail("cannot create a temporary file", tmpl, errno);
    fs::path tmp(name.data());
    // Everything up to the rename is covered by the cleanup. The mode is set first because
    // mkostemp creates the file for its owner alone.
    try {
        ::fchmod(out.fd, 0644);
        fill(out.fd, tmp);
        Step("temp-written");
        // Must precede the rename; otherwise a crash could leave the target's name on content that
        // never reached the disk.
        if (::fsync(out.fd) != 0) Fail("cannot flush", tmp, errno);
        // Closed by hand because a late write error may show up only here, where the destructor
        // would ignore it.
        if (::close(out.release()) != 0) Fail("cannot close", tmp, errno);
        Step("temp-synced");
        if (::rename(tmp.c_str(), dst.c_str()) != 0) Fail("cannot rename", tmp, errno, dst);
    } catch (...) {
        std::error_code ec;
        fs::remove(tmp, ec);
        throw;
    }
    // From here the temporary name is gone and the target is new. If the folder flush fails, the
    // call throws although the new content is in place.
    Step("renamed");
    SyncFolder(folder);
    Step("folder-synced");
}

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ".<name>.tmp-XXXXXX" with a non-empty name and six letters or digits.
bool IsTemporaryName(const std::string& n)
{
    const size_t mark = std::char_traits<char>::length(kTempMark);
    // The shortest match has 13 characters, as in ".a.tmp-Ab3xYz": dot, one letter, five for the
    // mark, six random. The check also keeps the subtraction below from wrapping; here `at` is 2.
    if (n.size() < 1 + 1 + mark + kTempRandomLength || n[0] != '.') return false;
    size_t at = n.size() - kTempRandomLength - mark;
    if (n.compare(at, mark, kTempMark) != 0) return false;
    for (size_t i = n.size() - kTempRandomLength; i < n.size(); ++i)
        if (!IsAlnum(n[i])) return false;
    return true;
}

}  // namespace

void DurableFile::Copy(const std::string& source, const std::string& destination)
{
    fs::path src(source), dst(destination);
    Fd in{::open(src.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) Fail("cannot open", src, errno);
    struct stat st {};
    // Asks the open descriptor rather than the path, so the check is about the very file that is
    // read.
    if (::fstat(in.fd, &st) != 0) Fail("cannot read", src, errno);
    if (!S_ISREG(st.st_mode)) Fail("not a file", src, EINVAL);
    // The source is open and checked by now, so a bad source fails before a temporary is created.
    ReplaceThroughTemporary(dst, [&](int out, const fs::path& tmp) {
        std::vector<char> buf(1 << 16);
        for (;;) {
            ssize_t n = ::read(in.fd, buf.data(), buf.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail("cannot read", src, errno);
            }
            if (n == 0) break;
            WriteAll(out, buf.data(), size_t(n), tmp);
        }
    });
}

// Gives the source's file a second name by hard link, or copies when that is impossible. Linked
// names share their content, so writing in place through one changes both; replacing one by rename
// leaves the other alone.
void DurableFile::LinkOrCopy(const std::string& source, const std::string& destination)
{
    fs::path src(source), dst(destination);
    struct stat from {}, to {};
    if (::stat(src.c_str(), &from) != 0) Fail("cannot open", src, errno);
    if (!S_ISREG(from.st_mode)) Fail("not a file", src, EINVAL);
    // Already twins: a rename of one name over its twin would do nothing and leave the temporary behind.
    if (::stat(dst.c_str(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino) return;
    // The twin's content is the source's, so that must be on disk before a name reaches it.
    SyncFile(src);
    Step("source-synced");
    fs::path folder = dst.parent_path();
    std::string prefix = TempPrefix(dst);
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    // The array has 62 letters and digits plus the closing null, 63 in all, so the highest index
    // is 61.
    std::uniform_int_distribution<size_t> pick(0, sizeof(kLetters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (size_t i = 0; i < kTempRandomLength; ++i) name.push_back(kLetters[pick(random)]);
        fs::path tmp(name);
        if (::link(src.c_str(), tmp.c_str()) != 0) {
            int err = errno;
            // The name is taken; try another. After 100 such attempts the function gives up with
            // EEXIST.
            if (err == EEXIST) continue;
            // These errors mean that no link can be made here, for instance across file systems or
            // at the link limit, so a full copy is made instead.
            if (err == EXDEV || err == EPERM || err == EMLINK || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS)
                return Copy(source, destination);
            Fail("cannot link", src, err, tmp);
        }
        Step("linked");
        if (::rename(tmp.c_str(), dst.c_str()) != 0) {
            // Saved first, as the unlink below may change errno.
            int err = errno;
            ::unlink(tmp.c_str());
            Fail("cannot rename", tmp, err, dst);
        }
        Step("renamed");
        SyncFolder(folder);
        Step("folder-synced");
        return;
    }
    Fail("cannot create a temporary name", prefix, EEXIST);
}

void DurableFile::Write(const std::string& destination, const std::string& content)
{
    ReplaceThroughTemporary(fs::path(destination),
                            [&](int out, const fs::path& tmp) { WriteAll(out, content.data(), content.size(), tmp); });
}

void DurableFile::Remove(const std::string& path)
{
    fs::path p(path);
    if (::unlink(p.c_str()) != 0) {
        // A file that is already missing counts as removed, and no step is reported.
        if (errno == ENOENT) return;
        Fail("cannot remove", p, errno);
    }
    Step("removed");
    SyncFolder(p.parent_path());
    Step("folder-synced");
}

// Searches subfolders too and judges by name alone, so it must not run while a write below
// `folder` is under way: it would take that temporary as well. Returns how many files it removed.
int DurableFile::SweepStaleTemporaries(const std::string& folder)
{
    int removed = 0;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return 0;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Separate from `ec`, so a file that cannot be checked or removed is passed over, while an
        // error in the walk itself ends the loop with the count so far.
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc) || !IsTemporaryName(it->path().filename().string())) continue;
        if (fs::remove(it->path(), fileEc)) ++removed;
    }
    return removed;
}

void DurableFile::Move(const std::string& source, const std::string& destination)
{
    fs::path src(source), dst(destination);
    SyncFile(src);
    Step("source-synced");
    if (::rename(src.c_str(), dst.c_str()) != 0) {
        int err = errno;
        // A rename cannot cross file systems. The content is then copied, and the source is
        // removed only after Copy has returned with everything flushed.
        if (err != EXDEV) Fail("cannot move", src, err, dst);
        Copy(source, destination);
        fs::remove(src);
        return;
    }
    Step("renamed");
    SyncFolder(dst.parent_path());
    // A move between folders changes two of them. The target's is flushed first, so the new name
    // is on disk before the loss of the old one is forced out.
    if (src.parent_path() != dst.parent_path()) SyncFolder(src.parent_path());
    Step("folder-synced");
}

}  // namespace korel
