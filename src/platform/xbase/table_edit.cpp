// Table: editing, record and append locks, bulk append.
#include "xbase/table_impl.h"

namespace xb {

// ---- editing

void Table::append()
{
    d->requireOpen();
    // A pending edit or insert is posted first, so its changes reach the file before the edit
    // buffer is replaced by a blank record.
    if (d->state == State::Edit || d->state == State::Insert)
        post();
    d->edit.assign(std::size_t(d->recLen()), ' ');
    blankRecord(d->edit.data(), d->recLen());
    // Memo text set for an earlier record is dropped, so post() writes none of it into the new
    // one.
    d->pendingMemo.clear();
    d->state = State::Insert;
    // The callback runs once the state is Insert, so it may call setValue to fill in defaults.
    if (onNewRecord)
        onNewRecord(*this);
}

void Table::edit()
{
    d->requireOpen();
    // A second call while editing or inserting keeps the pending changes and the lock as they are.
    if (d->state == State::Edit || d->state == State::Insert)
        return;
    if (d->recno == 0)
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("no record to edit"));
    // The lock is taken before the reread, so rec matches the file for the whole edit. A refused
    // lock raises RecordLocked and leaves the state unchanged.
    if (!d->dbf->tryLockRecord(d->recno))
        d->fail(ErrorKind::RecordLocked,
            QStringLiteral("record %1 is being edited by another user").arg(d->recno));
    d->lockedRecord = true;
    try {
        d->syncShared();
        d->rereadCurrent();
    } catch (...) {
        // If the reread throws, the lock is given back before rethrowing, and the state stays as
        // it was.
        d->releaseLock();
        throw;
    }
    d->edit = d->rec;
    d->pendingMemo.clear();
    d->state = State::Edit;
}

void Table::post()
{
    d->requireOpen();
    if (d->state == State::Insert) {
        std::uint32_t n = 0;
        {
            // The counter from before the header lock is passed to syncForWrite, together with the
            // header that the lock re-read.
            const std::uint32_t before = d->dbf->changeCounter();
            Impl::HeaderLock l(*d->dbf); // re-reads the header
            d->syncForWrite(before);
            // Memos are written before the record, so the record that is appended carries their
            // block numbers.
            d->writeMemos();
            n = d->dbf->appendRecord(d->edit.data());
            // A new record has no old bytes, hence nullptr in place of the old record.
            d->index->recordChanged(*d->dbf, n, nullptr, d->edit.data());
            d->afterWrite(n, d->edit.data());
        }
        // The header lock has already been released at the end of the block above when the new
        // record becomes current.
        d->state = State::Browse;
        d->setCurrent(n);
        d->eof = d->bof = false;
    } else if (d->state == State::Edit) {
        {
            const std::uint32_t before = d->dbf->changeCounter();
            Impl::HeaderLock l(*d->dbf); // re-reads the header
            d->syncForWrite(before);
            d->writeMemos();
            // rec was read under the record lock in edit(), so it is what the file holds.
            d->dbf->writeRecord(d->recno, d->edit.data());
            // The index gets the old bytes in rec and the new ones in edit, so it can move the
            // entry when the key changed.
            d->index->recordChanged(*d->dbf, d->recno, d->rec.data(), d->edit.data());
            d->afterWrite(d->recno, d->edit.data());
            if (d->lockedRecord) {
                // Cleared before the record lock is released together with the header lock, so the
                // releaseLock below does not treat the record as still locked.
                d->lockedRecord = false;
                l.releaseWithRecord(d->recno);
            }
        }
        d->releaseLock();
        d->state = State::Browse;
        d->rec = d->edit;
        d->curEntryRecno = 0; // the key may have changed
    } else {
        // In Browse nothing is pending, and neither afterPost nor the detail tables are run.
        return;
    }
    d->edit.clear();
    if (afterPost)
        afterPost(*this);
    // Detail tables follow the master again after every post, since the posted fields may have
    // changed what links them.
    for (Table* t : d->link.details())
        t->d->followMaster();
}

void Table::cancel()
{
    // On a closed table cancel is a no-op rather than an error.
    if (!d->dbf)
        return;
    // Only Edit holds a record lock; an insert took none.
    if (d->state == State::Edit)
        d->releaseLock();
    if (d->state == State::Edit || d->state == State::Insert)
        d->state = State::Browse;
    d->edit.clear();
    d->pendingMemo.clear();
}

void Table::deleteRecord()
{
    d->requireOpen();
    if (d->state == State::Insert) {
        // An unposted insert is not in the file yet, so deleting it just discards it.
        cancel();
        return;
    }
    // A pending edit is saved before the deletion flag is set.
    if (d->state == State::Edit)
        post();
    d->setDeletionFlag('*', "delete");
}

void Table::recall()
{
    d->requireOpen();
    // A pending insert is posted first; post makes the new record current, so the recall then acts
    // on it.
    if (d->state != State::Browse)
        post();
    d->setDeletionFlag(' ', "recall");
}

void Table::refresh()
{
    d->requireOpen();
    // The cache holds what the file holds unless the change counter moved, which
    // syncShared() checks; the current record is then read afresh.
    d->syncShared(true);
    if (d->state == State::Browse && d->recno != 0) {
        d->scratchRecno = 0;
        d->setCurrent(d->recno);
    }
}

void Table::commit()
{
    d->requireOpen();
    d->dbf->commit();
    d->index->commit();
}

void Table::beginBulkAppend()
{
    d->requireOpen();
    // Only a table opened Exclusive may append in bulk.
    if (d->dbf->mode() != OpenMode::Exclusive)
        d->fail(ErrorKind::InvalidArgument, QStringLiteral("a bulk append needs exclusive use"));
    d->dbf->beginBulkAppend();
}

void Table::endBulkAppend()
{
    d->requireOpen();
    // A pending insert is posted so its record is part of the bulk before the file leaves bulk
    // mode and the index is committed.
    if (d->state == State::Insert)
        post();
    d->dbf->endBulkAppend();
    d->index->commit();
}

void Table::lockAppends()
{
    d->requireOpen();
    d->dbf->lockHeader();
}

void Table::unlockAppends()
{
    d->requireOpen();
    d->dbf->unlockHeader();
}

bool Table::tryLockRecord(std::uint32_t recno)
{
    d->requireOpen();
    // Record numbers count from 1. For a table of 5 records, 0 or 6 raises InvalidArgument instead
    // of returning false.
    if (recno == 0 || recno > d->dbf->recordCount())
        d->fail(ErrorKind::InvalidArgument,
            QStringLiteral("record %1 not in 1..%2").arg(recno).arg(d->dbf->recordCount()));
    return d->dbf->tryLockRecord(recno);
}

void Table::unlockRecord(std::uint32_t recno)
{
    d->requireOpen();
    if (d->lockedRecord && d->recno == recno)
        return; // the lock of the pending edit, let go by its post or cancel
    d->dbf->unlockRecord(recno);
}

} // namespace xb
