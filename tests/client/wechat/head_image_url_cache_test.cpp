/*
 * Checks the process-wide head-image address cache through its static Put and Get: an unknown key
 * gives an empty CefString, a pair with an empty key or an empty value is never stored, an empty
 * value leaves an earlier one in place, and a later complete value replaces it.
 */
#include <gtest/gtest.h>

#include "wechat/HeadImageUrlCache.h"

namespace {

TEST(HeadImageUrlCacheTest, StoresOnlyCompletePairsAndReplacesOlderValues) {
  EXPECT_EQ(HeadImageUrlCache::Get("https://wx.example/head?u=unknown"), CefString());

  HeadImageUrlCache::Put("https://wx.example/head?u=1", "");
  HeadImageUrlCache::Put("", "https://store.example/empty-key.jpg");
  EXPECT_EQ(HeadImageUrlCache::Get("https://wx.example/head?u=1"), CefString());
  EXPECT_EQ(HeadImageUrlCache::Get(""), CefString());

  HeadImageUrlCache::Put("https://wx.example/head?u=1", "https://store.example/1.jpg");
  HeadImageUrlCache::Put("https://wx.example/head?u=1", "");
  EXPECT_EQ(HeadImageUrlCache::Get("https://wx.example/head?u=1"), CefString("https://store.example/1.jpg"));
  HeadImageUrlCache::Put("https://wx.example/head?u=1", "https://store.example/1b.jpg");
  EXPECT_EQ(HeadImageUrlCache::Get("https://wx.example/head?u=1"), CefString("https://store.example/1b.jpg"));
  // Keys compare exactly: another case is another key.
  EXPECT_EQ(HeadImageUrlCache::Get("https://wx.example/HEAD?u=1"), CefString());
}

}  // namespace
