// A write past the file-size limit (RLIMIT_FSIZE) raises SIGXFSZ, whose default action
// ends the whole process, the host program of this library included. The code that
// writes files holds a FileSizeSignalBlock on each thread that writes: while it lives,
// the thread's signal mask blocks SIGXFSZ, so such a write just fails with EFBIG and the
// signal stays pending on the thread. When it ends it takes that pending signal, so that
// it is never delivered later, and gives the thread back its mask. The process's signal
// dispositions are never touched. Taking the signal can also take a SIGXFSZ sent to the
// whole process from outside while every thread blocked it; such a signal is dropped.
#pragma once

#include <signal.h>

namespace qelv {

class FileSizeSignalBlock {
 public:
  FileSizeSignalBlock();
  ~FileSizeSignalBlock();
  FileSizeSignalBlock(const FileSizeSignalBlock&) = delete;
  FileSizeSignalBlock& operator=(const FileSizeSignalBlock&) = delete;

 private:
  bool was_blocked_ = false;  // the caller's own mask blocked it already
  bool was_pending_ = false;  // pending before: the caller's signal, not ours to take
};

}  // namespace qelv
