// The record reader on any file that may sit in the record folder: UTF-8 with or without a BOM,
// GB18030, binary, CR, LF and CR LF in any mix.
#include "fuzz_file.h"
#include "score/record_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = fuzz::writeInput(data, size, QStringLiteral("记录1.txt"));
    const score::LoadResult r = score::loadRecord(path);
    using score::LoadStatus;
    const qint64 bytes = qint64(size);
    switch (r.status) {
        case LoadStatus::Ok:
            FUZZ_CHECK(bytes > score::kTooSmallRecordBytes && bytes <= score::kMaxRecordBytes);
            FUZZ_CHECK(r.bytes == bytes && r.message.isEmpty());
            // Every line end is gone; a lone LF is part of a line.
            FUZZ_CHECK(!r.text.contains(QLatin1Char('\r')));
            FUZZ_CHECK(!r.text.contains(QChar(0)));
            break;
        case LoadStatus::TooSmall:
            FUZZ_CHECK(bytes <= score::kTooSmallRecordBytes && !r.message.isEmpty());
            break;
        case LoadStatus::Binary:
            FUZZ_CHECK(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)).contains('\0'));
            FUZZ_CHECK(!r.message.isEmpty());
            break;
        case LoadStatus::TooLarge:
            FUZZ_CHECK(bytes > score::kMaxRecordBytes);
            break;
        case LoadStatus::Missing:
        case LoadStatus::Unreadable:
            FUZZ_CHECK(false);  // the file is there and readable
    }
    return 0;
}
