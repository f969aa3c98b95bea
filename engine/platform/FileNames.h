#pragma once
// Rules for names that a file's content (a texture's name) turns into file names, the same on
// both systems, so that what one dictionary gives is the same files on any disk it is written to.
#include <string>
#include <string_view>

namespace vantris::platform {

// Whether Windows opens a device for the file name `name` rather than a file: the part before
// its first ".", blanks at its end ignored, is CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, COM or
// LPT with a superscript 1, 2 or 3, CONIN$ or CONOUT$, in any letter case ("nul.txt", "Lpt1 .png",
// "COM³"). CLOCK$ was one under DOS only: Windows writes it as a file.
bool IsDeviceName(std::string_view name);

// The key under which a Windows file system finds the file `name` (UTF-8): each UTF-16 code unit
// in its simple upper case, as NTFS compares names by its volume's upper-case table (characters
// beyond the first 65,536 compare as they are, as there). Names with one key are one file there.
std::string FoldedName(std::string_view name);

}  // namespace vantris::platform
