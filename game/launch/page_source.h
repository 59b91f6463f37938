#pragma once
// Where the document view's pages come from on the desktop: GET requests over an HTTP client
// of their own, within limits meant for a page of text.

#include "engine/net/http_client.h"
#include "engine/widgets/document_view.h"

namespace velvet {

/// Limits for one page: 4 s to connect, 10 s in all, 256 KiB at most.
cove::NetLimits pageLimits();
/// A page source that fetches over `client` (which must outlive every request it is given).
cove::DocumentView::PageSource httpPageSource(cove::HttpClient& client);

}  // namespace velvet
