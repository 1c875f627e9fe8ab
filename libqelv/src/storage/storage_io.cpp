#include "storage/storage_io.h"

#include <unistd.h>

namespace qelv::storage {

FileCacheMode StorageIo::set_no_cache(int fd, int no_cache) {
  return qelv::set_no_cache(fd, no_cache);
}

void StorageIo::drop_cached_pages(int fd, uint64_t offset, uint64_t length) {
  qelv::drop_cached_pages(fd, offset, length);
}

int StorageIo::submit(aiocb* request) {
  aiocb* const list[1] = {request};
  return lio_listio(LIO_NOWAIT, list, 1, nullptr);
}

int StorageIo::suspend(const aiocb* const list[], int count) {
  return aio_suspend(list, count, nullptr);
}

int StorageIo::error(const aiocb* request) { return aio_error(request); }

ssize_t StorageIo::result(aiocb* request) { return aio_return(request); }

int StorageIo::cancel(int fd) { return aio_cancel(fd, nullptr); }

int StorageIo::close(int fd) { return ::close(fd); }

StorageIo& system_storage_io() {
  static StorageIo io;
  return io;
}

}  // namespace qelv::storage
