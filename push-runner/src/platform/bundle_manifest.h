// The text a bundle's signature covers: one line per regular file in the bundle,
//   <SHA-256 of the file's bytes, 64 lower-case hex digits>, two blanks, <path>, line feed
// where the path is relative to the bundle root, with "/" between components, and the
// lines are sorted by path in byte order. The signature file itself (kBundleSignatureName
// at the root) is left out. Adding, removing, renaming or changing any file changes the
// text, so it breaks the signature. tools/sign-tool writes the same text.
#pragma once

#include <optional>
#include <string>

#include "platform/opened_file.h"

// Name of the detached signature at a bundle's root, and the suffix of the one beside a
// single tool (tool -> tool.p7s).
inline constexpr char kBundleSignatureName[] = ".signature.p7s";
inline constexpr char kToolSignatureSuffix[] = ".p7s";

// Nothing when the bundle cannot be read in full, or holds something that cannot be
// sealed: a symbolic link, a device, socket or pipe, or a name with a line feed.
// With an opened file, its line hashes the bytes read through its descriptor, and the
// bundle must list a regular file at its path: were that name missing, the manifest
// would say nothing about the file that is to run.
std::optional<std::string> bundle_manifest(const std::string& bundle_root,
                                           const OpenedFile* opened = nullptr);

// Lower-case hex SHA-256 of a file's bytes; nothing when it cannot be read.
std::optional<std::string> file_sha256_hex(const std::string& path);
// The same for the whole of an open file, from its start (the file offset is not used).
std::optional<std::string> descriptor_sha256_hex(int fd);
