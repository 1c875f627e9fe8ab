// A file of the code under check that is already open, because it is the one that will
// be started: the check reads its bytes through the descriptor, never by name, so that
// what it passes is what runs even when another file takes its name in between.
#pragma once

#include <string>

struct OpenedFile {
  // Open for reading; borrowed: its owner keeps it (to start it) and closes it.
  int descriptor = -1;
  // Path relative to the code's root ("Contents/MacOS/tool"), empty when the code is
  // this file itself.
  std::string path_in_code;
};
