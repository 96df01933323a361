#pragma once

#include "ProductModel.h"
#include "RegularFile.h"

#include <boost/filesystem/path.hpp>

namespace Vantrel::UpdateManager {

// The exclusive right to download and install one product, held by one updater at a time across
// processes: an advisory lock on a file of the product's own in `folder`, released when the object goes
// (or the process ends).
class DownloadLock {
public:
    // Tries to take the lock; IsHeld tells whether it was.
    DownloadLock(const boost::filesystem::path& folder, const ProductKey& key);

    bool IsHeld() const { return mFile.IsValid(); }
    // Whether the lock is taken by someone else (as opposed to a file that could not be made).
    bool IsBusy() const { return mBusy; }

private:
    FileDescriptor mFile;
    bool mBusy = false;
};

} // namespace Vantrel::UpdateManager
