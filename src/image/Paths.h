#pragma once
// Path helpers. Both separators are understood, and a drive letter with colon in front, so a
// Windows-style path gives the same answers as a POSIX one.

#include "image/GrowString.h"

namespace image {

// Removes trailing tabs, line feeds, carriage returns and backslashes (and slashes, with
// slashToo) in place. A text made only of separators becomes empty, so callers that may hold
// the root ("/") put it back themselves.
void TrimSeparators(char* text, bool slashToo);
// The drive and directory of path without trailing separators: "/home/u/pics" for
// "/home/u/pics/cat.jpg", "/" for "/cat.jpg", "D:" for "D:\cat.jpg".
CGrowString DirectoryOf(const char* path);
// Replaces the extension of the file name in s, or removes it when extension is empty.
void ReplaceExtension(CGrowString& s, const char* extension);

}  // namespace image
