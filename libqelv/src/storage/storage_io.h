// The calls a storage worker makes on its scratch file once it is open: the cache switch,
// glibc's POSIX aio, and close. The default forwards each to the system; tests derive
// from it to watch the requests or to inject faults.
#pragma once

#include <aio.h>
#include <sys/types.h>

#include <cstdint>

#include "platform/file_cache.h"

namespace qelv::storage {

class StorageIo {
 public:
  virtual ~StorageIo() = default;
  virtual FileCacheMode set_no_cache(int fd, int no_cache);
  virtual void drop_cached_pages(int fd, uint64_t offset, uint64_t length);
  // lio_listio in LIO_NOWAIT mode with a list of this one request and no signal.
  virtual int submit(aiocb* request);
  // aio_suspend with no time-out; null entries are skipped.
  virtual int suspend(const aiocb* const list[], int count);
  virtual int error(const aiocb* request);
  virtual ssize_t result(aiocb* request);
  // aio_cancel of every request of the descriptor.
  virtual int cancel(int fd);
  virtual int close(int fd);
};

// The default calls, shared by every run.
StorageIo& system_storage_io();

}  // namespace qelv::storage
