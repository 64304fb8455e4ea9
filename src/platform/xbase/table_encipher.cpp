/*
 * Rewrites a table in enciphered form. It opens the table exclusively and creates a sibling table
 * with the same fields under the password. It then copies every record in order, writing each
 * memo's text again into the new memo file and storing the new block number in the record. Last,
 * it renames the new memo and table files over the old ones. A table that is already enciphered is
 * left untouched.
 */
#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/field_codec.h"
#include "xbase/memo_file.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <string>

namespace xb {

void encipherTable(const QString& path, const QString& password)
{
    // An empty password is refused before the table is opened.
    if (password.isEmpty())
        throw XBaseError(ErrorKind::InvalidArgument, QFileInfo(path).fileName(),
            QStringLiteral("no password to encipher with"));
    auto src = DbfFile::open(path, OpenMode::Exclusive);
    // A table that is already enciphered is left as it is, without error.
    if (src->isEncrypted())
        return;
    const QFileInfo fi(src->path());
    // The copy sits beside the table: orders.dbf gives orders_enc.dbf.
    const QString tmp
        = fi.absoluteDir().filePath(fi.completeBaseName() + QStringLiteral("_enc.") + fi.suffix());
    DbfFile::create(tmp, src->fields(), password);
    {
        auto dst = DbfFile::open(tmp, OpenMode::Exclusive, password);
        const FieldList& fields = src->fields();
        std::string rec(std::size_t(src->recordLength()), ' ');
        for (std::uint32_t n = 1; n <= src->recordCount(); ++n) {
            src->readRecord(n, rec.data());
            for (const FieldDef& f : fields) {
                if (!f.isMemo())
                    continue;
                std::uint32_t block = 0;
                try {
                    // A memo reference that cannot be decoded is raised again with the table name
                    // and the record number.
                    block = decodeMemoBlock(rec.data() + f.offset, f.width);
                } catch (const XBaseError& e) {
                    throw XBaseError(
                        e.kind(), fi.fileName(), QStringLiteral("record %1: %2").arg(n).arg(e.detail()));
                }
                std::uint32_t copied = 0;
                // Block 0, or a missing memo file on either side, leaves the copied field at block
                // 0. Otherwise the field gets the block that the text was written to in the new
                // memo file.
                if (block != 0 && src->memo() && dst->memo())
                    copied = dst->memo()->write(src->memo()->read(block));
                encodeMemoBlock(rec.data(), f, copied);
            }
            dst->appendRecord(rec.data());
        }
        dst->commit();
    }
    // The old memo file is looked up case-insensitively, so a file whose name differs only in case
    // is still the one replaced.
    const QString oldMemo = [&] {
        for (const QString& n : fi.absoluteDir().entryList(QDir::Files))
            if (n.compare(fi.completeBaseName() + QStringLiteral(".smt"), Qt::CaseInsensitive) == 0)
                return fi.absoluteDir().filePath(n);
        return QString();
    }();
    const QString tmpMemo = fi.absoluteDir().filePath(fi.completeBaseName() + QStringLiteral("_enc.smt"));
    // The source is closed before its files are renamed over.
    src.reset();
    // The memo copy is moved into place before the table. With no memo copy, only the table file
    // is replaced.
    if (QFileInfo::exists(tmpMemo)) {
        const QString target = oldMemo.isEmpty()
            ? fi.absoluteDir().filePath(fi.completeBaseName() + QStringLiteral(".smt"))
            : oldMemo;
        if (std::rename(QFile::encodeName(tmpMemo).constData(), QFile::encodeName(target).constData()) != 0)
            throw XBaseError(ErrorKind::Io, fi.fileName(), QStringLiteral("cannot replace the memo file"));
    }
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(fi.absoluteFilePath()).constData())
        != 0)
        throw XBaseError(ErrorKind::Io, fi.fileName(), QStringLiteral("cannot replace the table file"));
}

} // namespace xb
