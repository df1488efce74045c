#pragma once
// Stand-ins for the kernel and for sysfs: a scripted KernelCalls and a throw-away folder tree.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/linux/kernel_calls.h"

namespace zelta::linux_os::testing {

class FakeKernel : public KernelCalls {
 public:
  struct OpenCall {
    std::string path;
    int flags;
  };

  // What opening a path gives: a descriptor or -errno. Unlisted paths give -ENOENT.
  std::map<std::string, int> openResults;
  std::map<std::string, gid_t> groupOf;      // Stat answers st_gid; unlisted: -ENOENT
  std::map<gid_t, std::string> groupNames;   // unlisted: unknown group
  std::map<std::string, std::string> links;  // ReadLink; unlisted: -ENOENT
  // Every ioctl goes here; without a handler ioctls fail with ENOTTY.
  std::function<int(int fd, unsigned long request, void* argument)> ioctl;

  std::vector<OpenCall> opens;
  std::vector<int> closes;
  int ioctlCalls = 0;

  int Open(const std::string& path, int flags) override {
    opens.push_back({path, flags});
    auto it = openResults.find(path);
    return it == openResults.end() ? -ENOENT : it->second;
  }
  int Close(int fd) override {
    closes.push_back(fd);
    return 0;
  }
  int Ioctl(int fd, unsigned long request, void* argument) override {
    ++ioctlCalls;
    return ioctl ? ioctl(fd, request, argument) : -ENOTTY;
  }
  int Stat(const std::string& path, struct stat* info) override {
    auto it = groupOf.find(path);
    if (it == groupOf.end()) return -ENOENT;
    *info = {};
    info->st_gid = it->second;
    return 0;
  }
  int ReadLink(const std::string& path, std::string* target) override {
    auto it = links.find(path);
    if (it == links.end()) return -ENOENT;
    *target = it->second;
    return 0;
  }
  std::string GroupName(gid_t gid) override {
    auto it = groupNames.find(gid);
    return it == groupNames.end() ? std::string() : it->second;
  }
};

// A fresh folder for one test, removed with everything in it afterwards.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& Root() const { return root_; }
  // Creates the folder root/relative with its parents.
  void MakeDir(const std::string& relative) const;
  // Creates an empty file root/relative.
  void MakeFile(const std::string& relative) const;

 private:
  std::string root_;
};

}  // namespace zelta::linux_os::testing
