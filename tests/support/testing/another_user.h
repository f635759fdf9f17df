#pragma once

// Another user on this machine, played by a child process that takes the user and group ids of
// nobody. Taking them needs root; a test that needs another user skips when it cannot have one.

#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

namespace tavenmori::test {

inline constexpr uid_t kNobodyUid = 65534;
inline constexpr gid_t kNobodyGid = 65534;
inline constexpr const char* kNeedsAnotherUser = "needs root to act as another user";

// Whether this process may take another user's ids.
inline bool canActAsAnotherUser() {
    return ::geteuid() == 0;
}

// A child process that runs `work` as the user `uid` and group `gid` (nobody's unless told) and exits
// with what `work` returns (0 to 255), or 125 when it cannot take those ids. Killed with SIGKILL and
// reaped when it goes out of scope.
class AnotherUser {
  public:
    static constexpr int kCannotTakeIds = 125;

    template <typename Work>
    explicit AnotherUser(Work work, uid_t uid = kNobodyUid, gid_t gid = kNobodyGid) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                ::setresuid(uid, uid, uid) != 0) {
                ::_exit(kCannotTakeIds);
            }
            ::_exit(work());
        }
    }
    ~AnotherUser() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    AnotherUser(const AnotherUser&) = delete;
    AnotherUser& operator=(const AnotherUser&) = delete;

    bool forked() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Waits for the child's end; its exit code, or -1 when it was killed or never forked.
    int wait() {
        int status = 0;
        if (pid_ > 0 && !status_ && ::waitpid(pid_, &status, 0) == pid_) {
            status_ = status;
        }
        return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace tavenmori::test
