#include <benchmark/benchmark.h>

#include <openssl/pem.h>

#include <QVariantMap>

#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "cert/ASN1_TIME_get.h"
#include "cert/CertDisplayFields.h"
#include "cert/CertSummary.h"
#include "cert/iOSCertificationUtils.h"

namespace {

struct Asn1StringDeleter {
    void operator()(ASN1_STRING* text) const { ASN1_STRING_free(text); }
};
struct X509Deleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Asn1StringPtr = std::unique_ptr<ASN1_STRING, Asn1StringDeleter>;
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

// Validity times as certificates carry them: UTCTime and GeneralizedTime, with and without
// an offset.
std::vector<Asn1StringPtr> sampleTimes() {
    // Several samples sit on the edges of the formats: a two-digit year of 49 means 2049 and 99
    // means 1999, 20500101000000Z is one second after 491231235959Z, and 21060207062815Z is
    // 4294967295 seconds after the start of 1970, the largest unsigned 32-bit value.
    const struct {
        int type;
        const char* text;
    } samples[] = {
        {V_ASN1_UTCTIME, "240501000000Z"},           {V_ASN1_UTCTIME, "491231235959Z"},
        {V_ASN1_UTCTIME, "991231235959Z"},           {V_ASN1_GENERALIZEDTIME, "20500101000000Z"},
        {V_ASN1_GENERALIZEDTIME, "99991231235959Z"}, {V_ASN1_UTCTIME, "240501080000+0800"},
        {V_ASN1_GENERALIZEDTIME, "21060207062815Z"}, {V_ASN1_UTCTIME, "130320000000Z"},
    };
    std::vector<Asn1StringPtr> times;
    for (const auto& s : samples) {
        times.emplace_back(ASN1_STRING_type_new(s.type));
        // A length of -1 makes OpenSSL measure the text with strlen.
        ASN1_STRING_set(times.back().get(), s.text, -1);
    }
    return times;
}

void BM_ASN1_TIME_get(benchmark::State& state) {
    const auto times = sampleTimes();
    for (auto _ : state) {
        for (const auto& time : times) {
            int err = 0;
            benchmark::DoNotOptimize(ASN1_TIME_get(time.get(), &err));
        }
    }
    // Counts single conversions, not passes: with eight samples, 1000 iterations report 8000
    // items.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(times.size()));
}
BENCHMARK(BM_ASN1_TIME_get);

void BM_OpenSSL_ASN1_TIME_to_tm_timegm(benchmark::State& state) {
    const auto times = sampleTimes();
    for (auto _ : state) {
        for (const auto& time : times) {
            std::tm tm{};
            // The result is in UTC with any offset already applied, so 240501080000+0800 becomes
            // midnight on 1 May 2024; timegm, unlike mktime, reads it without the local time zone.
            ASN1_TIME_to_tm(time.get(), &tm);
            benchmark::DoNotOptimize(timegm(&tm));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(times.size()));
}
BENCHMARK(BM_OpenSSL_ASN1_TIME_to_tm_timegm);

// A real certificate from the system's CA bundle, as DER.
std::vector<unsigned char> sampleCertificate() {
    const std::filesystem::path path =
        "/usr/share/ca-certificates/mozilla/DigiCert_Global_Root_CA.crt";
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return {};
    }
    const X509Ptr cert(PEM_read_X509(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    unsigned char* der = nullptr;
    // With a null der, i2d_X509 allocates the buffer itself, hence the OPENSSL_free after the
    // copy. If the file held no certificate, der stays null, the length is 0 and the result is an
    // empty vector.
    const int length = cert ? i2d_X509(cert.get(), &der) : 0;
    std::vector<unsigned char> bytes(der, der + (length > 0 ? length : 0));
    OPENSSL_free(der);
    return bytes;
}

// The sample certificate's DER; empty, with the benchmark skipped, when there is none.
std::vector<unsigned char> sampleCertificate(benchmark::State& state) {
    auto der = sampleCertificate();
    if (der.empty()) {
        state.SkipWithError("ca-certificates is not installed");
    }
    return der;
}

// The sample certificate decoded; null, with the benchmark skipped, when there is none.
X509Ptr decodedSampleCertificate(benchmark::State& state) {
    const auto der = sampleCertificate();
    X509Ptr cert(CertDisplayFields::parseCertData(der.data(), static_cast<int>(der.size())));
    if (!cert) {
        state.SkipWithError("ca-certificates is not installed");
    }
    return cert;
}

// The four display fields of one certificate, from DER, in one dictionary fill.
void BM_DisplayFieldsFromDer(benchmark::State& state) {
    const auto der = sampleCertificate(state);
    if (der.empty()) {
        return;
    }
    for (auto _ : state) {
        const X509Ptr cert(
            CertDisplayFields::parseCertData(der.data(), static_cast<int>(der.size())));
        QVariantMap properties;
        iOSCertificationUtils::parseX509Cert(cert.get(), properties);
        benchmark::DoNotOptimize(properties);
    }
}
BENCHMARK(BM_DisplayFieldsFromDer);

// What the key list keeps of one certificate, from DER (names and dates decoded, not the key).
void BM_SummaryFromDer(benchmark::State& state) {
    const auto der = sampleCertificate(state);
    if (der.empty()) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(CertSummary::fromDer(der.data(), der.size()));
    }
}
BENCHMARK(BM_SummaryFromDer);

// The four display fields of an already decoded certificate (d2i dominates the above).
void BM_DisplayFieldsDecoded(benchmark::State& state) {
    const X509Ptr cert = decodedSampleCertificate(state);
    if (!cert) {
        return;
    }
    for (auto _ : state) {
        // A fresh map each round, so every iteration pays for inserting the fields rather than
        // overwriting them.
        QVariantMap properties;
        iOSCertificationUtils::parseX509Cert(cert.get(), properties);
        benchmark::DoNotOptimize(properties);
    }
}
BENCHMARK(BM_DisplayFieldsDecoded);

// The same fields the way a table row asks for them: one getter each on a decoded certificate.
void BM_DisplayFieldsThroughGetters(benchmark::State& state) {
    const X509Ptr cert = decodedSampleCertificate(state);
    if (!cert) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(CertDisplayFields::getSubject(cert.get()));
        benchmark::DoNotOptimize(CertDisplayFields::getIssuer(cert.get()));
        benchmark::DoNotOptimize(CertDisplayFields::getStartTime(cert.get()));
        benchmark::DoNotOptimize(CertDisplayFields::getEndTime(cert.get()));
    }
}
BENCHMARK(BM_DisplayFieldsThroughGetters);

}  // namespace
