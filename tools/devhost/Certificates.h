// The development host's private certificate authority and its server certificate for
// 127.0.0.1, created with OpenSSL on first start and kept in the host root.
#pragma once

#include <string>

struct DevHostCertificates {
  std::string caFile;    // the authority's certificate: what a client names to trust the host
  std::string certFile;  // the server certificate, issued by the authority
  std::string keyFile;   // the server's private key (readable by its owner only)
};

// Creates the files in the folder when any of them is missing; throws std::runtime_error when
// they cannot be made.
DevHostCertificates EnsureCertificates(const std::string& folder);
