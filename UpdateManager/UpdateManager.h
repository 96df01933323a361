#pragma once

#include "DownloadLock.h"
#include "EventSource.h"
#include "Events.h"
#include "ProductData.h"
#include "ProductModel.h"
#include "ProductScanner.h"

#include <boost/filesystem/path.hpp>

#include <map>
#include <optional>
#include <string>

namespace Vantrel::UpdateManager {

// The update engine's front: one record per product, the resources queries, the product states, and the
// download and install cycle that the caller drives with Poll and ProcessCompletedInstall. Everything
// runs on the caller's thread; events are delivered synchronously and handlers may call back in.
class UpdateManager : public EventSource<ProductListChangedEvent>,
                      public EventSource<ProductChangedEvent>,
                      public EventSource<DownloadProgressEvent>,
                      public EventSource<InstallFinishedEvent> {
public:
    using ProductMap = std::map<ProductKey, ProductData>;

    UpdateManager(const std::string& scannerDefinition, const std::string& server, const std::string& platform);
    ~UpdateManager() override;
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    void CheckProduct(const ProductKey& key, const std::string& localVersion);
    void RefreshProduct(const ProductKey& key);
    // Throws std::out_of_range for a product that no query has named.
    ProductData& GetProductData(const ProductKey& key);

    // False when no download was handed over; GetRefusal then tells the user why, when it was for a
    // reason of the machine's (no Downloads folder, another update running).
    bool LaunchDownload(const ProductKey& key, bool force);
    const std::string& GetRefusal() const { return mRefusal; }
    bool StopDownload(const ProductKey& key, bool wait);
    bool DiscardDownload(const ProductKey& key);
    bool LaunchInstaller(const ProductKey& key, bool silent);
    void Poll();
    void ProcessCompletedInstall();

    template <class Event>
    void AddListener(IEventListener<Event>* listener) { EventSource<Event>::AddListener(listener); }
    template <class Event>
    void RemoveListener(IEventListener<Event>* listener) { EventSource<Event>::RemoveListener(listener); }

private:
    void ProcessProductInfo(const LocalVersionMap& versions);
    void ComputeProductStates(ProductMap::iterator first, ProductMap::iterator end);
    boost::filesystem::path LocalInstallerPath(const ProductKey& key, const std::string& url) const;
    void DumpLocalData() const;
    void PollDownload(const ProductKey& key, ProductData& product);
    void HandOverInstaller(ProductData& product);
    void RefreshInstallerState(ProductData& product);
    std::optional<std::string> HoldProduct(const ProductKey& key, const ProductDescription& description,
                                           const boost::filesystem::path& installer);
    void AdoptEarlierDownloadOf(const ProductKey& key, const ProductDescription& description,
                                const boost::filesystem::path& installer);
    bool PrepareDownload(const ProductKey& key, const ProductData& product);
    bool CreateDownloadFolder(const boost::filesystem::path& installer);
    void Refuse(const std::string& reason);

    template <class Event>
    void Fire(const Event& event) { EventSource<Event>::Fire(event); }

    ProductScanner mScanner;
    std::string mServer;
    ProductMap mProducts;
    bool mOnline = true;
    std::string mPlatform;
    std::string mDownloadFolder;
    std::map<ProductKey, DownloadLock> mDownloadLocks; // held from a product's first download on
    std::string mRefusal;
};

} // namespace Vantrel::UpdateManager
