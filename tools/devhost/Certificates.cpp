// Creation of the development host's private authority and server certificate (OpenSSL 3).
#include "tools/devhost/Certificates.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

// One stateless deleter with an overload for each handle type. unique_ptr calls it only for a
// pointer that is not null, so fclose never gets a null stream.
struct Deleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
  void operator()(std::FILE* p) const { std::fclose(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter>;
using Cert = std::unique_ptr<X509, Deleter>;

// Turns a failed library call into an exception; the handles already held by unique_ptr are
// released as the stack unwinds.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("devhost: cannot create certificates: ") + what);
}

Key NewKey() {
  Key key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key generation");
  return key;
}

// The context names both certificates because values such as "hash" and "keyid" are computed from
// their keys. X509_add_ext stores a copy, so the extension made here is still freed here.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, Deleter> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  Check(ext && X509_add_ext(cert, ext.get(), -1) == 1, "extension");
}

// A certificate for the subject's key, signed by the issuer (itself when issuer is null).
Cert NewCertificate(const char* commonName, EVP_PKEY* subjectKey, X509* issuer,
                    EVP_PKEY* issuerKey, bool authority) {
  Cert cert(X509_new());
  Check(cert != nullptr, "certificate");
  // The field counts from zero: 2 means version 3, the first version that allows extensions.
  X509_set_version(cert.get(), 2);
  std::unique_ptr<BIGNUM, Deleter> serial(BN_new());
  Check(serial && BN_rand(serial.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
            BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) != nullptr,
        "serial number");
  // Starting an hour in the past keeps the certificate valid for a client whose clock runs a
  // little behind.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 825);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Quorvane development host"),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // The issuer name is copied at this point, so for a self-signed certificate both subject entries
  // must already be in place.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  Check(X509_set_pubkey(cert.get(), subjectKey) == 1, "public key");
  X509* signer = issuer ? issuer : cert.get();
  // The order matters: this identifier is computed from the public key set above, and the
  // authority identifier below is read from the signer, which for the self-signed authority is
  // this same certificate.
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  if (authority) {
    // A path length of 0 lets the authority sign server certificates but no further authorities.
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1");
  }
  // Signing comes last because the signature covers every field and extension. The call returns
  // the signature's size, hence the test for more than 0.
  Check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signature");
  return cert;
}

std::unique_ptr<std::FILE, Deleter> OpenForWriting(const std::string& fileName, mode_t mode) {
  // An existing file would keep its old permissions when opened, so it is removed first. The mask
  // then limits the new one: for 0600 it is 0177, and the 0666 that fopen asks for becomes 0600.
  // The mask belongs to the whole process, so this must run before other threads create files.
  std::filesystem::remove(fileName);
  mode_t old = ::umask(0777 & ~mode);
  std::unique_ptr<std::FILE, Deleter> f(std::fopen(fileName.c_str(), "wb"));
  ::umask(old);
  Check(f != nullptr, fileName.c_str());
  return f;
}

void WriteCertificate(const std::string& fileName, X509* cert) {
  auto f = OpenForWriting(fileName, 0644);
  Check(PEM_write_X509(f.get(), cert) == 1, fileName.c_str());
}

// No cipher is passed, so the key is stored without a passphrase and the server can load it
// unattended.
void WriteKey(const std::string& fileName, EVP_PKEY* key) {
  auto f = OpenForWriting(fileName, 0600);
  Check(PEM_write_PrivateKey(f.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        fileName.c_str());
}

}  // namespace

DevHostCertificates EnsureCertificates(const std::string& folder) {
  DevHostCertificates files{folder + "devhost-ca.pem", folder + "devhost-cert.pem",
                            folder + "devhost-key.pem"};
  const std::string caKeyFile = folder + "devhost-ca-key.pem";
  namespace fs = std::filesystem;
  // It is all or nothing: if one of the four files is missing, the authority is replaced too, and
  // clients have to load the new authority certificate. The folder must end in a slash, as the
  // names are simply appended.
  if (fs::exists(files.caFile) && fs::exists(caKeyFile) && fs::exists(files.certFile) &&
      fs::exists(files.keyFile))
    return files;
  Key caKey = NewKey();
  Cert ca = NewCertificate("Quorvane development CA", caKey.get(), nullptr, caKey.get(), true);
  Key serverKey = NewKey();
  Cert server = NewCertificate("127.0.0.1", serverKey.get(), ca.get(), caKey.get(), false);
  // In a fresh folder the server certificate is written last, so an interrupted start leaves the
  // set incomplete and the next start makes it anew.
  WriteKey(caKeyFile, caKey.get());
  WriteKey(files.keyFile, serverKey.get());
  WriteCertificate(files.caFile, ca.get());
  WriteCertificate(files.certFile, server.get());
  return files;
}
