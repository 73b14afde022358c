#pragma once
// The program's folders closed to other users at start, each logged once
// when it was open: the data folder and every folder of ours below it; in
// the capture folder the folders the program keeps there (clips with its
// thumbnails and tracks, matches, exported), and the capture folder itself
// only when it is the program's own default one. A folder the user chose is
// theirs to open to others; only what we keep inside it is ours.
namespace qm::app {

void private_folders_close();

}  // namespace qm::app
