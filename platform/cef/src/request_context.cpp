/*
 * Creates request contexts, each holding a cache path and a storage id that is assigned under the
 * shared model lock. Contexts on the same non-empty path share one id, and a use count on the path
 * entry tracks them. Each context with an empty path gets a fresh id. When a context is destroyed
 * it releases its storage: the count drops, and at zero the path entry is erased and the storage's
 * downloads are dropped through DropDownloads. StorageOf hands other code the id of a context, or
 * 0 for null.
 */
#include "include/cef_request_context.h"

#include "src/download.h"
#include "src/model.h"
#include "src/process_internal.h"
#include "src/string_units.h"

namespace cef_internal {
namespace {

// Declared ahead because the destructor below calls it.
void ReleaseStorage(const std::u16string& cache_path, int storage);

class RequestContextImpl : public CefRequestContext {
 public:
  RequestContextImpl(std::u16string cache_path, int storage, bool global, CefRefPtr<CefRequestContextHandler> handler)
      : cache_path_(std::move(cache_path)), storage_(storage), global_(global), handler_(handler) {}
  ~RequestContextImpl() override { ReleaseStorage(cache_path_, storage_); }

  bool IsSame(CefRefPtr<CefRequestContext> other) override { return other.get() == this; }
  bool IsSharingWith(CefRefPtr<CefRequestContext> other) override {
    // Two contexts share when their storage ids match. For non-empty paths that means the same
    // live path entry; two empty-path contexts never match.
    return other && static_cast<RequestContextImpl*>(other.get())->storage_ == storage_;
  }
  bool IsGlobal() override { return global_; }
  CefRefPtr<CefRequestContextHandler> GetHandler() override { return handler_; }
  CefString GetCachePath() override { return FromUnits(cache_path_); }

  int storage() const { return storage_; }

 private:
  const std::u16string cache_path_;
  const int storage_;
  const bool global_;
  CefRefPtr<CefRequestContextHandler> handler_;
  IMPLEMENT_REFCOUNTING(RequestContextImpl);
};

// Under the lock: one storage per cache path while a context uses it, a new
// one for each context kept in memory.
int StorageFor(const std::u16string& cache_path) {
  // An empty path is never counted, so every such context owns its id alone.
  if (cache_path.empty()) return model().next_storage_id++;
  // The map value is (id, use count): the first context on a path gets a new id N with count 1,
  // and a second context on that path gets N again with count 2.
  auto [it, added] = model().storages.emplace(cache_path, std::pair<int, int>(0, 0));
  if (added) it->second.first = model().next_storage_id++;
  ++it->second.second;
  return it->second.first;
}

// A storage ends with its last context, and its downloads with it; the files
// on its path stay for a later context.
void ReleaseStorage(const std::u16string& cache_path, int storage) {
  {
    std::lock_guard<std::mutex> lock(model().mutex);
    if (!cache_path.empty()) {
      auto it = model().storages.find(cache_path);
      // A storage from before CefShutdown is already gone.
      if (it == model().storages.end() || it->second.first != storage) return;
      // Only the last context on the path gets past here.
      if (--it->second.second > 0) return;
      model().storages.erase(it);
    }
  }
  // Runs after the lock is released, and on every release of an empty-path storage, since that
  // storage has no entry.
  DropDownloads(storage);
}

}  // namespace

int StorageOf(CefRefPtr<CefRequestContext> context) {
  return context ? static_cast<RequestContextImpl*>(context.get())->storage() : 0;
}

}  // namespace cef_internal

using namespace cef_internal;

CefRefPtr<CefRequestContext> CefRequestContext::GetGlobalContext() {
  std::lock_guard<std::mutex> lock(model().mutex);
  if (!model().initialized) return nullptr;
  // Made once, on first request after initialization, with the model's cache path and no handler;
  // later calls return the same object.
  if (!model().global_context)
    model().global_context = new RequestContextImpl(model().cache_path, StorageFor(model().cache_path), true, nullptr);
  return model().global_context;
}

CefRefPtr<CefRequestContext> CefRequestContext::CreateContext(const CefRequestContextSettings& settings,
                                                              CefRefPtr<CefRequestContextHandler> handler) {
  std::lock_guard<std::mutex> lock(model().mutex);
  if (!model().initialized) return nullptr;
  // Each call makes a new context, sharing storage only with contexts on the same non-empty path.
  return new RequestContextImpl(settings.cache_path.str, StorageFor(settings.cache_path.str), false, handler);
}
