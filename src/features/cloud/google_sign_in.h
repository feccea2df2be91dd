#pragma once

// Signing in to the cloud account with Google in the system browser: the backend's OAuth
// address (PKCE, and "prompt=select_account" so that Google always lets the user choose the
// account), the redirect back to the loopback server, and the code exchanged for a session.

#include "core/loopback_callback.h"
#include "features/ai/oauth/openrouter_oauth.h"
#include "features/cloud/cloud_client.h"

namespace Tavrin::Cloud {

struct GoogleSignInOptions
{
    Ai::BrowserOpener openBrowser;
    LoopbackCallback::Options loopback;
};

// Completes when the client holds the new session. Throws Ai::OAuthCancelled (cancelled,
// refused in the browser, no answer in time), Ai::AiNetworkException "navegador não abriu",
// LoopbackException, and what the client's exchange throws. No way out leaves the PKCE
// verifier in the store.
QCoro::Task<> signInWithGoogle(CloudClient& client, GoogleSignInOptions options,
                               CancelSignal* cancel, QByteArray failurePage,
                               QByteArray successPage);

} // namespace Tavrin::Cloud
