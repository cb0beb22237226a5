// SPDX-License-Identifier: MIT
// Saving: exiv2 rewrites Exif and XMP into the metadata it was shown (a
// JPEG's head without the image scan, a TIFF's skeleton without its strips
// and tiles), this host puts the IIM block and the image resources in place
// itself, the new metadata is read back and checked (the IIM block and the
// digest as intended, the image data where it was copied to), and the file
// is replaced: the new metadata written from memory, the image data copied
// by range from the old file.
#ifndef CONCORD_HOST_STORE_SAVE_H_
#define CONCORD_HOST_STORE_SAVE_H_

#include <memory>
#include <string>

#include "host/disk/safe_save.h"
#include "host/store/store_state.h"

namespace concord::store {

// On success *state is replaced by the state of the written file, as a fresh
// open would read it. On failure returns false with a plain-words reason;
// the file is byte-identical and *state keeps its changes.
bool SaveStoreState(std::unique_ptr<StoreState>* state, const disk::SaveOptions& options,
                    std::string* reason);

// The same in three steps (ExivStore::StageSave tells what each does). A
// format whose save cannot be staged is saved by StageStoreSave at once.
enum class SaveStage { kFailed, kSaved, kStaged };
SaveStage StageStoreSave(std::unique_ptr<StoreState>* state, const disk::SaveOptions& options,
                         StagedStoreSavePtr* staged, std::string* reason);
uint64_t StagedSaveSize(const StagedStoreSave& staged);
bool FlushStagedSave(StagedStoreSave& staged, std::string* reason);
// On success *state is the written file's, as SaveStoreState leaves it.
bool FinishStoreSave(std::unique_ptr<StoreState>* state, StagedStoreSavePtr staged,
                     std::string* reason);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_SAVE_H_
