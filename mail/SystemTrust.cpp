#include "mail/SystemTrust.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace mail {
namespace {

struct X509StoreFree {
    void operator()(X509_STORE* p) const { X509_STORE_free(p); }
};
using StorePtr = std::unique_ptr<X509_STORE, X509StoreFree>;

// Which file was read, and as what: a change of any of these reads it again.
struct FileIdentity {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};  // also a chmod, which may make it unreadable

    bool operator==(const FileIdentity& o) const {
        return path == o.path && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

// The file at `path` as it is now; nothing when there is none.
std::optional<FileIdentity> CurrentFile(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    FileIdentity now;
    now.path = path;
    struct stat st {};
    if (::stat(now.path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    now.device = st.st_dev;
    now.inode = st.st_ino;
    now.size = st.st_size;
    now.modified = st.st_mtim;
    now.changed = st.st_ctim;
    return now;
}

// The file's contents as a store of their own, never used to verify.
StorePtr ReadFile(const std::string& path) {
    StorePtr store(X509_STORE_new());
    X509_LOOKUP* lookup = store ? X509_STORE_add_lookup(store.get(), X509_LOOKUP_file()) : nullptr;
    if (lookup == nullptr) {
        ERR_clear_error();
        return nullptr;
    }
    // A file OpenSSL cannot read or parse adds nothing, as it would add
    // nothing to the store of a connection.
    (void)X509_load_cert_crl_file(lookup, path.c_str(), X509_FILETYPE_PEM);
    ERR_clear_error();
    return store;
}

// One file as read, kept until it changes.
struct KeptFile {
    FileIdentity identity;
    StorePtr contents;

    // Reads `path` again when it is not the file read before.
    void Refresh(const std::string& path) {
        const auto file = CurrentFile(path);
        if (!file) {
            contents.reset();
        } else if (!contents || !(identity == *file)) {
            contents = ReadFile(file->path);
            identity = *file;
        }
    }

    void AddTo(X509_STORE* store) const {
        if (!contents) {
            return;
        }
        STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(contents.get());
        for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
            X509_OBJECT* object = sk_X509_OBJECT_value(objects, i);
            if (X509* cert = X509_OBJECT_get0_X509(object)) {
                (void)X509_STORE_add_cert(store, cert);
            } else if (X509_CRL* crl = X509_OBJECT_get0_X509_CRL(object)) {
                (void)X509_STORE_add_crl(store, crl);
            }
        }
    }
};

}  // namespace

struct SystemTrust::Kept {
    KeptFile system;
    KeptFile named;  // the file SSL_CERT_FILE names
};

SystemTrust::SystemTrust() : SystemTrust(X509_get_default_cert_file()) {}

SystemTrust::SystemTrust(std::string systemFile)
    : systemFile_(std::move(systemFile)), kept_(std::make_unique<Kept>()) {}

SystemTrust::~SystemTrust() = default;

void SystemTrust::AddTo(X509_STORE* store) {
    // Like OpenSSL, a set-uid program ignores the variable.
    const char* named = ::secure_getenv(X509_get_default_cert_file_env());
    const std::string namedFile = named != nullptr && systemFile_ != named ? named : "";
    kept_->system.Refresh(systemFile_);
    kept_->named.Refresh(namedFile);
    kept_->system.AddTo(store);
    kept_->named.AddTo(store);
    if (X509_LOOKUP* dir = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir())) {
        (void)X509_LOOKUP_add_dir(dir, nullptr, X509_FILETYPE_DEFAULT);
    }
    if (X509_LOOKUP* uri = X509_STORE_add_lookup(store, X509_LOOKUP_store())) {
        (void)X509_LOOKUP_add_store(uri, nullptr);
    }
    ERR_clear_error();  // no system store: the CA file may still do
}

}  // namespace mail
