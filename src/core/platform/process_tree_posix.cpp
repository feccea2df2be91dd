#include "core/platform/process_tree.h"

#include <QProcess>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace Tavrin {

namespace {

// Parent of every process as /proc shows it now.
std::vector<std::pair<pid_t, pid_t>> parentLinks()
{
    std::vector<std::pair<pid_t, pid_t>> links;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return links;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int file = ::open(path, O_RDONLY | O_CLOEXEC);
        if (file < 0)
            continue;
        char stat[512];
        const ssize_t size = ::read(file, stat, sizeof stat - 1);
        ::close(file);
        if (size <= 0)
            continue;
        stat[size] = '\0';
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const char* nameEnd = std::strrchr(stat, ')');
        char state = 0;
        int parent = 0;
        if (nameEnd && std::sscanf(nameEnd + 1, " %c %d", &state, &parent) == 2)
            links.emplace_back(pid_t(pid), pid_t(parent));
    }
    ::closedir(proc);
    return links;
}

} // namespace

void prepareProcessTree(QProcess& process)
{
    // A session of its own makes the child a process-group leader and also cuts it off from any
    // terminal, so a program that asks for a password on /dev/tty fails at once instead of
    // stopping in the background until the time limit.
    process.setChildProcessModifier([] { ::setsid(); });
}

void killProcessTree(qint64 pid)
{
    if (pid <= 0)
        return;
    const auto root = pid_t(pid);

    // Descendants that left the group (setsid, setpgid) are found through their parent links.
    // Each one found is stopped first, so nothing can fork behind the walk and the walk ends;
    // a parent is never killed before its children are known, because a killed parent's
    // children are handed to another process and their link to the tree is lost.
    std::set<pid_t> tree{root};
    ::kill(root, SIGSTOP);
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [child, parent] : parentLinks()) {
            if (tree.contains(parent) && tree.insert(child).second) {
                ::kill(child, SIGSTOP);
                grew = true;
            }
        }
    }
    ::kill(-root, SIGKILL);
    for (const pid_t member : tree)
        ::kill(member, SIGKILL);
}

} // namespace Tavrin
