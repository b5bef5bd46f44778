// Whether the open of an index file tells that another program writes it
// too (TableIndexes::OtherWritersNote): once for the file while it carries
// that mark, not at every open.
#pragma once

#include <string>

namespace dbf {

// Whether the note for the index file at `path` is to be given now: true at
// the first open that finds the file marked (`marked`: another program
// writes it too), false at the later ones while it stays marked; an open
// that finds it unmarked forgets it, so a mark set again is told again.
// Remembered by the file's canonical path together with its identity
// (device, inode and time of birth: a file made anew in its place is
// another file), in this process and, across starts, in a small file in
// the engine's kept folder (dbe_SetKeptFolder). Where the identity cannot
// be read, the note is given.
bool TellOtherWritersNow(const std::string& path, bool marked);

// Forgets what this process remembered (the kept folder's files stay): a
// test plays a new start of the program with it.
void ForgetOtherWritersToldInThisProcess();

}  // namespace dbf
