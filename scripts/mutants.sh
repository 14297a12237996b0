#!/bin/bash
# Plants one-line faults, one at a time, in a scratch copy of the sources,
# rebuilds the copy and runs the unit tests (everything but the end-to-end
# test) against each. Prints one line per fault:
#   caught         some test failed
#   missed         every test passed: no test notices the fault
#   not applied    the pattern no longer matches its file (update the table)
#   does not build
# and exits non-zero unless every fault is caught. A tool to run by hand
# before a release; it is not part of CI.
#
# Usage: scripts/mutants.sh [scratch folder]
# The scratch folder (default $TMPDIR/kz-mutants) holds the copy and its
# build; it is kept between runs, so that each fault recompiles only the file
# it changes. The source tree itself is never written to. Set CCACHE_DIR (and
# CCACHE_BASEDIR) to share a compiler cache with your usual build.
set -u

# The faults: file, GNU sed expression applied to it, what the fault does.
# Each expression must change exactly the line it means; when the code moves
# on, the fault shows "not applied" and its pattern needs updating here.
FAULTS=(
    platform/NetlinkMessages.cpp
    's/header.nla_len < NLA_HDRLEN || header.nla_len > end - offset/header.nla_len < NLA_HDRLEN/'
    "netlink: an attribute longer than its message is read"

    platform/NetlinkWalk.cpp
    's/ || (message->nlmsg_pid != portid && message->nlmsg_pid != 0)//'
    "netlink: answers to another port id are taken"

    platform/NetlinkWalk.cpp
    's/return {DumpState::Failed, ENOBUFS};/return {DumpState::Done, 0};/'
    "netlink: NLMSG_OVERRUN taken as the end of the dump"

    platform/NetlinkWalk.cpp
    's/if (error.error == 0)/if (false)/'
    "netlink: an acknowledgement (error 0) taken as a failure"

    platform/NetlinkWalk.cpp
    's/^            if (message->nlmsg_type >= NLMSG_MIN_TYPE)/            if (true)/'
    "netlink: control messages (NLMSG_NOOP) handed on as data"

    platform/NetlinkMessages.cpp
    's/if (!has64) {/if (true) {/'
    "netlink: 32-bit statistics overwrite 64-bit ones that came first"

    platform/NetlinkRows.cpp
    's/= Low32(c.rxErrors);/= Low32(c.txErrors);/'
    "netlink: receive errors taken from the send counter"

    platform/NetlinkRowWriter.cpp
    's/if (i >= kept || row->dwIndex != reading.index)/if (i >= kept)/'
    "row writer: a row refreshed in place although another interface sits there"

    app/about/JpegDecoder.cpp
    's/image_width > kMaxSide || decoder/image_width > kMaxSide \&\& decoder/'
    "JPEG: the size guard needs both sides too long"

    app/about/JpegDecoder.cpp
    's/image_width > kMaxSide/image_width >= kMaxSide/'
    "JPEG: a picture 8192 pixels wide refused"

    app/about/JpegDecoder.cpp
    '/out_color_space = JCS_RGB;/d'
    "JPEG: greyscale pictures not turned into RGB"

    platform/VersionInfo.cpp
    's/keys.isEmpty() && found->valueLength != sizeof(VS_FIXEDFILEINFO)/false/'
    "version record: a root block without its fixed part accepted"

    platform/VersionInfo.cpp
    's/if (block.end - at < 2)/if (block.end - at < 1)/'
    "version record: a key may end one byte past its block"

    platform/ElfSection.cpp
    's/section.sh_type == SHT_NOBITS || section.sh_size/section.sh_size/'
    "ELF: a NOBITS section read from the file's bytes"

    platform/ElfSection.cpp
    's/header.e_shnum != 0 ? header.e_shnum : first.sh_size/header.e_shnum/'
    "ELF: extended section numbering ignored"

    platform/ElfSection.cpp
    's/case ELFCLASS32:/case ELFCLASS32 + 100:/'
    "ELF: 32-bit program files refused"

    core/ApplicationErrors.cpp
    's/Deliver("Unknown error");/Deliver("");/'
    "errors: \"Unknown error\" reported as an empty text"

    settings/MeterSettings.cpp
    's/s.UpGraphColor = Get32(b, 32);/s.UpGraphColor = 0x0000FF00;/'
    "settings record: the upload colour read back as its default"

    settings/MeterSettings.cpp
    's/static_cast<std::uint16_t>(virtualScreen.height() - 150)/static_cast<std::uint16_t>(qMax(0, virtualScreen.height() - 150))/'
    "settings record: the default top edge clamped at 0 instead of wrapped"

    settings/MeterSettings.cpp
    's/    s.ShowBitsPerSecond = b\[6\];//'
    "settings record: the bits-per-second byte not read back"

    engine/NetFunctions.cpp
    's/bytesPerSecond > UINT64_MAX \/ 8 ? UINT64_MAX : bytesPerSecond \* 8/bytesPerSecond/'
    "bits: the rate not multiplied by eight"

    engine/NetFunctions.cpp
    's/if (hundredths >= 100000 \&\& i + 1 < std::size(rungs))/if (false)/'
    "bits: 999,995 bits shown as 1,000.00 kbit"

    app/MeterTrayIcon.cpp
    's/    if (shown == levels)/    if (false)/'
    "tray: the level bars drawn again at every tick"

    app/MeterScale.cpp
    's/(bytesPerSecond \* TrayLevelSteps + whole - 1) \/ whole/bytesPerSecond * TrayLevelSteps \/ whole/'
    "tray: the level bars rounded down"

    app/FormMain.cpp
    's/        Configurator->CommitSettings();/        Configurator->NotifySettingsChanged();/'
    "menu: a chosen interface applied but not saved"

    settings/EngineKorvaneConfigurator.cpp
    's/^\( *\)Settings = DecodeSettings(read.Bytes);/&\n\1SaveSettings();/'
    "settings store: every start writes the file again"

    settings/SettingsFile.cpp
    's/if (!(st.st_mode \& S_IWUSR))/if (false)/'
    "settings store: a read-only settings file overwritten"

    settings/SettingsFile.cpp
    's/if (written != size || !device.flush()) {/if (!device.flush()) {/'
    "settings store: a write that failed part-way replaces the file"

    settings/SettingsFile.cpp
    's/if (!S_ISREG(st.st_mode))$/if (false)/'
    "settings store: a link, pipe or device at the file's name replaced by the save"

    engine/EngineKorvaneTraffic.cpp
    's/if (counter.Delta > counter.Peak)/if (counter.Delta < counter.Peak)/'
    "engine: the peak keeps the smallest delta"

    engine/UplinkSelection.h
    's/row.dwType != platform::IF_TYPE_SOFTWARE_LOOPBACK \&\& row.dwMasterIndex == 0/row.dwMasterIndex == 0/'
    "engine: loopback traffic counted in the sum"

    engine/UplinkSelection.h
    's/ \&\& row.dwMasterIndex == 0;/;/'
    "engine: a bridge port counted in the sum without a default route"

    engine/UplinkSelection.cpp
    's/route.metric < best->metric/route.metric > best->metric/'
    "engine: the default route of the highest metric taken as the uplink"

    engine/EngineKorvaneNetMonitor.cpp
    's/result.UpDelta += sample.UpDelta;/result.UpDelta += sample.DownDelta;/'
    "engine: the upload sum adds download deltas"

    engine/EngineKorvaneTraffic.cpp
    's/octets >= counter.Last ? octets - counter.Last : 0;/octets - counter.Last;/'
    "engine: a counter that went down taken as a wrap"

    engine/EngineKorvaneTraffic.cpp
    's/? octets - counter.Last : 0;/? static_cast<std::uint32_t>(octets - counter.Last) : 0;/'
    "engine: a delta narrowed to 32 bits"

    engine/EngineKorvaneTraffic.cpp
    's/if (recreated)/if (false)/'
    "engine: an interface made again under its index counts nothing"

    engine/EngineKorvaneNetMonitor.cpp
    '/result.IntervalMs = interval;/d'
    "engine: the sample leaves out the interval it covers"

    engine/NetFunctions.cpp
    's/(Wide{bytes} \* 2000 + intervalMs)/(Wide{bytes} * 2000)/'
    "engine: the rate per second rounded down instead of half up"

    engine/NetFunctions.cpp
    's/if (intervalMs == 0)/if (true)/'
    "engine: the rate ignores the measured interval"

    engine/EngineKorvaneNetMonitor.cpp
    's/ticks - traffic->LastSeen >= AbsentTicksDropped/ticks - traffic->LastSeen >= AbsentTicksDropped - 1/'
    "engine: a counter dropped after 59 absent ticks"

    engine/EngineKorvaneNetMonitor.h
    's/AbsentTicksDropped = 60;/AbsentTicksDropped = 30;/'
    "engine: counters dropped after 30 absent ticks"

    engine/EngineKorvaneNetMonitor.cpp
    's/!(chosen >= 0 \&\& static_cast<std::uint32_t>(chosen) == traffic->Index)/true/'
    "engine: the chosen interface's counter dropped while absent"

    app/FormMain.cpp
    's/AddValue(1, ScopeSample(up))/AddValue(1, ScopeSample(down))/'
    "meter: the upload trace fed with the download delta"

    app/history/HistoryChart.cpp
    's/const QColor colors\[2\] = {downColor, upColor};/const QColor colors[2] = {downColor, downColor};/'
    "history: the upload bars drawn in the download colour"

    app/history/HistoryWindow.cpp
    's/    reloadTimer.stop();/    \/\/ the timer runs on/'
    "history: the minute's reload runs on while the window is hidden"

    app/FormMain.cpp
    's/    if (index == -1)$/    if (index != -2)/'
    "history: the window opens on the sum whatever interface is watched"

    history/HourBucket.cpp
    's/return utcSeconds - (local.minute() \* 60 + local.second());/return utcSeconds - (static_cast<void>(local), utcSeconds % 3600);/'
    "history: hours start on the UTC hour, also in zones off by half an hour"

    history/SqliteConnection.cpp
    's/return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;/return primary >= 0;/'
    "history: a file that cannot be opened taken as damaged"

    history/TrafficHistory.cpp
    's/^            pending.clear();/            ;/'
    "history: buckets written again at the next flush"

    history/TrafficHistory.cpp
    's/PurgeOldBuckets(db, "buckets", "interface", before, /PurgeOldBuckets(db, "buckets", "interface", before - 86400, /'
    "history: buckets kept a day beyond 400 days"

    history/TrafficHistory.cpp
    's/^    stored.Valid = false; \/\/ also after a rollback: read the file again/    ;/'
    "history: today's totals read from memory go stale after a write"

    history/HistoryRecorder.cpp
    's/if (chosen < 0 || chosenCounted)/if (chosen < 0)/'
    "history: a watched interface that the sum counts recorded twice"

    # scope grid edge layouts
    scope/VrScope.cpp
    's/    while (y <= h) {/    while (y < h - 1 - gridSize_) {/'
    "scope grid: the line below the base line that falls on the bottom row is lost"

    scope/VrScopeCanvas.cpp
    's/const long long last = std::min(lastX, width_ - 1);/const long long last = std::min(lastX, width_ - 2);/'
    "scope grid: a vertical line in the rightmost column is lost"

    scope/VrScopeCanvas.cpp
    's/first += (-first + step - 1) \/ step \* step;/first += (-first + step) \/ step * step;/'
    "scope grid: a phase of a whole GridSize skips the line at x = 0"

    scope/VrScopeCanvas.cpp
    's/for (long long x = firstX; x <= lastX; x += step)/for (long long x = firstX; x < lastX; x += step)/'
    "scope grid: a wide vertical line at x = Width loses its half in the last column"

    scope/VrScope.cpp
    's/^    key.showGrid = showGrid_;/    ;/'
    "scope grid: turning the grid off keeps the last picture's grid"

    scope/VrScope.cpp
    's/canvas.Line(0, baseRow_, w, baseRow_);/canvas.Line(0, baseRow_, w - 2, baseRow_);/'
    "scope grid: the base line stops short of the last column"

    # history over time and on failure
    history/TrafficHistory.cpp
    's/if (!todaySpan.Contains(now)) {/if (!todayDate.isValid()) {/'
    "history: today stays the day the meter started, after midnight too"

    history/TrafficHistory.cpp
    's/if (utcSeconds < currentHour || utcSeconds >= currentHour + 3600)/if (utcSeconds < currentHour)/'
    "history: bytes after the hour (and the day) rolls over added to the old hour"

    history/TrafficHistory.cpp
    's/^        if (result == TResult::Done) {$/        if (true) {/'
    "history: buckets of a write that failed and was rolled back are dropped"

    history/TrafficHistory.cpp
    '/^TTrafficHistory::TResult TTrafficHistory::WriteBuckets/,/^}/s/^    interfaceIds.clear();/    ;/'
    "history: interface ids made in a rolled-back write are used again"

    history/HistoryFile.cpp
    's/url.setQuery(logInUse ? QStringLiteral("mode=ro") : QStringLiteral("mode=ro\&immutable=1"));/url.setQuery(logInUse ? QStringLiteral("mode=ro") : QStringLiteral("mode=ro"));/'
    "history: a reader makes a write-ahead log and index beside the file"

    history/HistoryFile.cpp
    's/^        IsFile(path + QStringLiteral("-wal")) \&\& IsFile(path + QStringLiteral("-shm"));/        false;/'
    "history: a reader beside a running meter misses what is still in its log"

    history/TrafficHistory.cpp
    's/if (!onDisk \&\& openFailed \&\& !nothingPending) {/if (false) {/'
    "history: a file locked at the start is never tried again"

    history/TrafficHistory.cpp
    's/tables.Text(3) == QLatin1String(ours->Sql)) {/true) {/'
    "history: a table of ours by name but with other columns taken as ours"

    # Application shell: dragging, the tray's tooltip, the history charts'
    # record, where the meter's windows open, the About box's links.
    app/WindowDrag.cpp
    's/manhattanLength() >=/manhattanLength() >/'
    "drag: a drag of exactly the drag distance does not move the window"

    app/WindowDrag.cpp
    's/grabOffset = pressPos - window->pos();/grabOffset = QPoint();/'
    "drag: the grabbed point is not kept under the pointer"

    app/MeterTrayIcon.cpp
    's/ \&\& QToolTip::text() == old)/)/'
    "tooltip: another widget's tooltip on the screen replaced by the meter's"

    app/MeterTrayIcon.cpp
    's/if (toolTipPoint \&\& QToolTip::isVisible() \&\&/if (toolTipPoint \&\&/'
    "tooltip: a tooltip that went brought back by the next tick"

    app/history/HistoryChart.cpp
    's/return firstMonth->Down > down || firstMonth->Up > up ? month/return firstMonth->Down > down ? month/'
    "history chart: upload before the days read does not move the record's start back"

    app/history/HistoryChart.cpp
    's/? begin : begin.addMonths(1).addDays(-1);/? begin : begin;/'
    "history chart: a month whose record began after its first day says no record"

    app/history/HistoryChart.cpp
    '/::hideEvent(QHideEvent\* event) {/,/^}/s/    SetHovered(-1);//'
    "history chart: a chart hidden under the pointer keeps its highlight"

    app/WindowPlacement.cpp
    's/if (least < 0 || covered < least) {/if (least < 0 || covered <= least) {/'
    "placement: of two places that cover the meter alike, the later one taken"

    app/WindowPlacement.cpp
    's/area.bottom() + 1 - frame.height()/area.bottom() - frame.height()/'
    "placement: a window kept a pixel short of the work area's bottom"

    app/WindowPlacement.cpp
    's/area.height() - frame.top() - frame.bottom());/area.height() - frame.top());/'
    "placement: the frame's bottom border left out when the window is shrunk to fit"

    app/FormMain.cpp
    's/if (!frmConfiguration->isVisible() \&\& NeedsPlacing(frmConfiguration, this))/if (false)/'
    "placement: the settings dialog opens where it was made, off a small screen"

    app/about/AboutLinks.cpp
    's/} else if (!guidePath.isEmpty() \&\& QFileInfo(guidePath).isFile()) {/} else if (!guidePath.isEmpty()) {/'
    "About: the web link leads to a user guide that is not there"

    app/about/FormAbout.cpp
    's/lblDonateUs->setVisible(!links.Donation.isEmpty());/lblDonateUs->setVisible(true);/'
    "About: the donation link shown without a target"

    # uplink choice edge layouts
    engine/UplinkSelection.cpp
    's/(!best || route.metric < best->metric)/(!best || route.metric > best->metric)/'
    "uplink: the default route of the highest metric chosen"

    engine/UplinkSelection.cpp
    's/for (const std::uint32_t family : {AF_INET, AF_INET6})/for (const std::uint32_t family : {AF_INET})/'
    "uplink: IPv6 default routes ignored"

    engine/UplinkSelection.cpp
    's/if (route.family == family \&\& route.metric == best->metric)/if (\&route == best)/'
    "uplink: only the first next hop of the lowest metric counted"

    engine/UplinkSelection.cpp
    's/if (route.family == family \&\& route.metric == best->metric)/if (route.metric == best->metric)/'
    "uplink: a route of the other family at the same metric counted"

    engine/UplinkSelection.cpp
    's/^    std::sort(uplinks.begin(), uplinks.end());/    ;/'
    "uplink: the uplinks left unsorted for the binary search"

    engine/UplinkSelection.h
    's/ \&\& row.dwMasterIndex == 0;/;/'
    "uplink: bridge and bond ports counted when there is no default route"

    # process services
    platform/SingleInstance.cpp
    's/            display.truncate(dot);/            display.truncate(colon);/'
    "process services: the screen number cut at the colon, so every display shares one name"

    platform/SingleInstance.cpp
    's/indexOf(QLatin1Char(\x27.\x27), colon)/indexOf(QLatin1Char(\x27.\x27))/'
    "process services: a dot in the host name taken for the screen number"

    platform/SingleInstance.cpp
    's/^        display = qEnvironmentVariable("WAYLAND_DISPLAY");/        ;/'
    "process services: a Wayland-only session named none, whatever its display"

    platform/SingleInstance.cpp
    's/^    display.replace(QLatin1Char(\x27\/\x27), QLatin1Char(\x27_\x27));/    ;/'
    "process services: a slash in the display name kept in the socket name"

    platform/SingleInstance.cpp
    's/(st.st_mode \& 077) == 0/(st.st_mode \& 070) == 0/'
    "process services: a private folder open to all others accepted"

    platform/SingleInstance.cpp
    's/st.st_uid == ::geteuid() \&\& //'
    "process services: a private folder owned by another user accepted"

    platform/SingleInstance.cpp
    's/!runtime.isEmpty() \&\& QDir::isAbsolutePath(runtime) \&\& /!runtime.isEmpty() \&\& /'
    "process services: a relative XDG_RUNTIME_DIR used"

    platform/TerminationSignals.cpp
    's/{SIGTERM, SIGHUP, SIGINT}/{SIGTERM, SIGINT}/'
    "process services: SIGHUP (a closed terminal) kills the meter without saving"

    platform/TerminationSignals.cpp
    's/^            continue;/            {}/'
    "process services: a signal ignored by the starter (nohup) handled again"

    # The main window's parts: the history's life, the position's keeping,
    # bringing a window of the meter to the front.
    app/WindowPlacement.cpp
    's/    if (window->isMinimized())/    if (false)/'
    "windows: a minimised window of the meter stays minimised when asked for again"

    app/PositionKeeper.cpp
    's/if (window.isVisible() \&\& !stopped)/if (window.isVisible())/'
    "position: a move after the end has begun starts a save"

    app/PositionKeeper.cpp
    's/^    if (stopped)$/    if (false)/'
    "position: the session manager's save written after the end has begun"

    app/MeterHistory.cpp
    's/    flushTimer.stop();/    \/\/ the timer runs on/'
    "history: the minute's writes go on after the last one"

    # memory: the single instance on a plain socket, the history opened at its first write
    platform/SingleInstance.cpp
    's/            Drop(clients.front());/            Drop(clients.back());/'
    "single instance: beyond the limit the newest client is dropped, not the oldest"

    platform/SingleInstance.cpp
    's/^                serverNotifier->setEnabled(false);$/                CloseServer();/'
    "single instance: an accept without a free descriptor closes the listening socket"

    platform/SingleInstance.cpp
    's/^        client->idle.start(ClientIdleMs);/        ;/'
    "single instance: an idle client is held for ever"

    platform/SingleInstance.cpp
    's/    ::fchmod(socket.Get(), S_IRUSR | S_IWUSR);/    ;/'
    "single instance: the socket's file open to other users"

    platform/SingleInstance.cpp
    's/st.st_dev == boundDevice \&\& st.st_ino == boundInode)/true)/'
    "single instance: a meter that ends removes another meter's socket at its name"

    history/TrafficHistory.cpp
    's/    if (OpenAtFirstWrite \&\& mode == TMode::ReadWrite \&\& !path.isEmpty()) {/    if (false) {/'
    "history: the meter opens the database, and loads the SQL code, at its first tick"

    history/TrafficHistory.cpp
    's/^    if (!onDisk \&\& !openDeferred)$/    if (!onDisk)/'
    "history: today's stored bytes missing from the tooltip until the first write"

    history/TrafficHistory.cpp
    's/    if (openDeferred \&\& !nothingPending) {/    if (openDeferred) {/'
    "history: a meter ending before its first write with nothing to write makes the file"

    history/TrafficHistory.cpp
    's/^        OpenNow(false);$/        OpenNow(true);/'
    "history: a file the first write cannot open is not said"

    history/HistoryPeek.cpp
    's/    if (!db.Open(THistoryFile::ReaderName(path),/    if (!db.Open(QStringLiteral("file:") + path + QStringLiteral("?mode=ro\&immutable=1"),/'
    "history: the first minute's read misses what another meter keeps in its log"

    history/HistoryPeek.cpp
    's/version.Int(0) <= schemaVersion;/schemaVersion > 0;/'
    "history: the first minute's read counts a file of another schema version"

    history/HistoryPeek.cpp
    's/    if (!THistoryFile::IsFile(path) || !THistoryFile::NotRegular(path).isEmpty())/    if (false)/'
    "history: the first minute's read follows a link at the history's name"

    # Per-program history, the Programs window and korvane-zivav-stat --programs.
    history/ProgramBuckets.cpp
    's/            if (own >= MaxProgramsPerHour) {/            if (own >= MaxProgramsPerHour * 1000) {/'
    "history: programs past the hour's bound are kept one by one, memory grows"

    history/ProgramBuckets.cpp
    's/    return kind == TProgramKind::OtherUsers || kind == TProgramKind::Unattributed;/    return kind == TProgramKind::OtherUsers;/'
    "history: the remainder is folded into Other programs"

    history/TrafficHistory.cpp
    's/    if (version < 0 || version > SchemaVersion) {/    if (version != 0 \&\& version != SchemaVersion) {/'
    "history: a file of the previous version is moved aside as foreign"

    history/TrafficHistory.cpp
    's/^            programs.Written();$//'
    "history: the programs' buckets are written again at every flush"

    history/TrafficHistory.cpp
    's/programs.Purge(db, before, PurgeBatchRows)/programs.Purge(db, before - 400 * 24 * 3600, PurgeBatchRows)/'
    "history: program rows older than 400 days are kept"

    history/ProgramBuckets.cpp
    's/DELETE FROM programs WHERE id NOT IN/DELETE FROM programs WHERE 0 AND id NOT IN/'
    "history: programs left without rows are never deleted"

    history/TrafficHistory.cpp
    's/                             return sumA > sumB;/                             return sumA < sumB;/'
    "history: a day's programs are not sorted by their bytes"

    app/programs/ProgramRows.cpp
    's/            return rateA > rateB;/            return rateA < rateB;/'
    "programs window: the slowest program first"

    app/programs/ProgramRows.cpp
    's/        if (ticks - entry->second.LastTick >= ActiveTicks)/        if (ticks - entry->second.LastTick >= ActiveTicks * 100)/'
    "programs window: an ended program is never greyed"

    app/programs/ProgramRows.cpp
    's/BytesPerSecond(use.DownBytes, intervalMs)/BytesPerSecond(use.DownBytes, 1000)/'
    "programs window: a tick's bytes are taken as one second's"

    app/programs/ProgramsWindow.cpp
    's/        item->setText(ColDownRate, FormatRate(row.DownRate, unit));/        item->setText(ColDownRate, FormatRate(row.DownRate, TRateUnit::Bytes));/'
    "programs window: the bits setting is ignored"

    app/programs/ProgramsWindow.cpp
    's/^    if (!isVisible())$/    if (false)/'
    "programs window: ticks are handled while it is hidden"

    app/programs/ProgramsWindow.cpp
    's/        hint = row.Detail.isEmpty() ? row.Key : row.Detail;/        hint = row.Key;/'
    "programs window: the hint shows the key, not the cgroup or executable"

    tools/stat/StatLines.cpp
    's/JsonString(total.Name)/total.Name/'
    "stat: a program's name is not quoted in the JSON lines"
    # Data limits: the file, the periods, the statuses, the watch, the tool.
    settings/DataLimit.cpp
    's/        if (part % scale != 0)/        if (false)/'
    "limits: an amount with a fraction of a byte is taken"

    settings/LimitsFile.cpp
    's/semicolon = line.indexOf(QLatin1Char(.;.)); semicolon >= 0/semicolon = -1; semicolon >= 0/'
    "limits: a comment after a value is read as part of the value"

    settings/LimitsFile.cpp
    's/    if (old.outcome == TReadResult::Unusable)/    if (false)/'
    "limits: a damaged limits file is overwritten"

    limits/LimitPeriod.cpp
    's/std::clamp(startDay, 1, first.daysInMonth())/startDay/'
    "limits: start day 31 runs into the next month"

    limits/LimitPeriod.cpp
    's/    span.StartUtc = THourBucket::DayRange(span.FirstDay, zone).Start;/    span.StartUtc = QDateTime(span.FirstDay, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();/'
    "limits: a period starts at midnight UTC, not at local midnight"

    limits/LimitStatus.cpp
    's/    const std::int64_t window = std::max(elapsed, MinimumAverageSeconds(length));/    const std::int64_t window = std::max<std::int64_t>(elapsed, 1);/'
    "limits: the first minutes of a period project an absurd figure"

    limits/LimitStatus.cpp
    's/    if (limit.UsedDate.isValid() \&\& span.Contains(limit.UsedDate))/    if (limit.UsedDate.isValid())/'
    "limits: usage entered by hand counts in every period"

    limits/LimitStatus.cpp
    's/            worst = 2;/            worst = std::max(worst, 1);/'
    "limits: a passed limit gives scripts the warning status"

    history/TrafficHistory.cpp
    's/    return db.Changes() > 0 ? TWarningRecord::New : TWarningRecord::Given;/    return TWarningRecord::New;/'
    "limits: a warning given before a restart is given again"

    app/LimitWatch.cpp
    's/        if (status.ProjectionOver \&\& !status.LimitPassed \&\&/        if (status.ProjectionOver \&\&/'
    "limits: being on track to pass a limit is warned after it is passed"

    app/LimitWatch.cpp
    's/now - lastUpdate < UpdateSeconds/now - lastUpdate < 0/'
    "limits: the statuses are computed at every tick"

    app/LimitWatch.cpp
    's/        if (entry.Limit.Interface == interface) {/        if (!interface.isEmpty()) {/'
    "limits: another interface's bytes count against a limit"

    tools/stat/StatLimits.cpp
    's/return read.Problems.isEmpty() ? LimitStatus::ExitStatus(statuses) : LimitsError;/return LimitStatus::ExitStatus(statuses);/'
    "stat: a limit skipped for a bad value hides behind status 0"

    # Data limits as the user sees them, and the metered connection.
    app/MeterPictures.cpp
    's/^    if (limitPassed) {/    if (limitPassed || downLevel >= 0) {/'
    "limits: the tray's red frame drawn whether or not a limit is passed"

    app/MeterPictures.cpp
    's/const int top = bottom - height + (spaced ? 1 : 0) - 1;/const int top = bottom - height - 1;/'
    "limits: the red frame stands off the bars where the steps are spaced"

    app/MeterTrayIcon.cpp
    's/const Levels levels{downLevel, upLevel, downColor, upColor, limitPassed};/const Levels levels{downLevel, upLevel, downColor, upColor, false};/'
    "limits: a limit passed or no longer passed does not redraw the tray icon"

    app/FormMain.cpp
    's/^                     limitWatch.AnyLimitPassed());/                     false);/'
    "limits: the meter never frames the tray icon's bars"

    app/FormMain.cpp
    's/{ limitWatch.SetLimits(limits); }/{ (void)limits; }/'
    "limits: limits saved by the dialog are not taken until the next start"

    app/TrayToolTip.cpp
    's/^        if (!status.UnshownWarning.isEmpty())/        if (false)/'
    "limits: a warning the desktop could not show is not said in the tooltip"

    app/MeteredConnection.cpp
    's/return value == 1 || value == 3;/return value == 1;/'
    "metered: a connection NetworkManager guesses metered counts as not metered"

    app/MeteredConnection.cpp
    's/^    if (interface != InterfaceName())/    if (interface.isEmpty())/'
    "metered: another interface's Metered change is taken as the manager's"

    app/settings/LimitsTab.cpp
    's/^    if (limits == read)/    if (false)/'
    "limits: OK rewrites an unchanged limits file, losing its comments"

    app/settings/LimitsTab.cpp
    's/ || !result.Problems.isEmpty();/;/'
    "limits: a file with a skipped group is written over from the page"

    app/settings/LimitsTab.cpp
    's/    } else if (!limit.UsedDate.isValid() || used->Bytes != limit.UsedBytes) {/    } else if (!limit.UsedDate.isValid()) {/'
    "limits: a new figure of usage keeps the old entry's date"

    app/settings/LimitsTab.cpp
    's/^    if (!unit.isEmpty() \&\& !units.contains(unit))/    if (false)/'
    "limits: a hand-written unit is replaced by MB on the page"

    app/history/LimitBar.cpp
    's/status.LimitPassed ? PassedColor() : UsedColor()/UsedColor()/'
    "limits: a passed limit's bar is not red"

    app/history/LimitBar.cpp
    's/std::max({roomy, used, std::uint64_t{1}})/std::max({roomy - quarter, used, std::uint64_t{1}})/'
    "limits: the bar's scale ends at the limit, its line at the right end"

    app/settings/FormConfiguration.cpp
    's/^    pctConfiguration->setTabEnabled(1, false);//'
    "limits: Ctrl+Tab from the first page stops on a hidden one"

    # Per-program traffic: the socket diagnostics, the accountant, the naming.
    platform/NetlinkMessages.cpp
    's/if (attr.length < received + sizeof(std::uint64_t))/if (attr.length < acked)/'
    "per-program: a tcp_info too short for the byte counts read past its end"

    platform/NetlinkMessages.cpp
    's/ \&\& message.nlmsg_type != TCPDIAG_GETSOCK)/)/'
    "per-program: the answer to the one-walk request form is not read"

    engine/ProgramAccountant.cpp
    's/return now >= before ? now - before : 0;/return now - before;/'
    "per-program: a byte count going down gives a huge growth"

    engine/ProgramAccountant.cpp
    's/^    if (socket.hasCounters)$/    if (false)/'
    "per-program: a closing socket's final counts are dropped"

    engine/ProgramAccountant.cpp
    's/state.down = dumped ? 0 : socket.bytesReceived;/state.down = socket.bytesReceived;/'
    "per-program: a socket new since the last dump loses what it moved before it was dumped"

    engine/ProgramAccountant.cpp
    's/if (paired.contains(socket.cookie) || IsLocal(socket))/if (IsLocal(socket))/'
    "per-program: both ends of a connection inside the machine are counted"

    engine/ProgramAccountant.cpp
    's/    const std::uint64_t left = Growth(interface, programs);/    const std::uint64_t left = interface - programs;/'
    "per-program: the remainder wraps below zero when programs moved more"

    engine/ProgramAccountant.cpp
    's/if (dumped \&\& interfaceDown == 0 \&\& interfaceUp == 0)/if (dumped \&\& interfaceDown == 0)/'
    "per-program: a tick that only uploads is not dumped"

    engine/ProgramAccountant.cpp
    's/return entry.second.seen + 1 < dumps;/return entry.second.seen < dumps;/'
    "per-program: a socket closing after a dump is forgotten before its closing is read"

    engine/ProgramAccountant.cpp
    's/(socket.inode != 0 \&\& found->second.inode != 0 \&\& socket.inode != found->second.inode)/false/'
    "per-program: a cookie back on another socket keeps the old socket's counts"

    engine/ProgramNamer.cpp
    's/    if (own \&\& socket.inode != 0)/    if (socket.inode != 0)/'
    "per-program: another user's process is named"

    engine/ProgramNamer.cpp
    's/name = !ofLocale.isEmpty() ? ofLocale : !ofLanguage.isEmpty() ? ofLanguage : plain;/name = plain;/'
    "per-program: a desktop file's name in the user's language is not taken"

    engine/ProgramNamer.cpp
    "s/text\[i + 1\] == u'x')/false)/"
    "per-program: escapes in a scope name are not undone"

    engine/ProgramAccountant.cpp
    's/    carried = std::min(bytes, left);/    carried = 0;/'
    "per-program: a tick's excess is counted again in the next remainders"

    engine/ProgramAccountant.cpp
    's/^        !tickInterfaces || state.interface == 0 ||$/        true ||/'
    "per-program: sockets of another interface counted in the watched one's tick"

    app/MeterPrograms.cpp
    's/(top->DownBytes + top->UpBytes) \* 2 <= total/(top->DownBytes + top->UpBytes) * 2 < total/'
    "per-program: the tooltip names a program that carried exactly half"

    # The Prometheus exporter (exporter/, korvane-zivav-stat --serve).
    exporter/Exposition.cpp
    's/c == .". \&\& format == TExpositionFormat::OpenMetrics100/c == 0 \&\& format == TExpositionFormat::OpenMetrics100/'
    "exporter: a quote in OpenMetrics HELP text left unescaped"

    exporter/Exposition.cpp
    's/"# EOF\\n"/""/'
    "exporter: the OpenMetrics text without its # EOF"

    exporter/Exposition.cpp
    's/if (version.empty() || version == "1.0.0")/if (true)/'
    "exporter: OpenMetrics served to a scrape that asks for another version"

    exporter/HttpExchange.cpp
    's/const bool headOnly = method == "HEAD";/const bool headOnly = false;/'
    "exporter: HEAD answered 405"

    exporter/HttpExchange.cpp
    's/    if (path == "\/metrics") {/    if (path.starts_with("\/metrics")) {/'
    "exporter: any path that begins with /metrics served"

    exporter/HttpExchange.cpp
    's/render(format), get);/render(format), true);/'
    "exporter: HEAD sends the metrics too"

    exporter/MetricsServer.cpp
    's/^        connection->deadline.start(limits.TimeoutMs);$//'
    "exporter: a client that never sends its head is never dropped"

    exporter/MetricsServer.cpp
    's/        if (open > limits.MaxConnections)/        if (false)/'
    "exporter: connections beyond the bound are kept"

    exporter/InterfaceCounters.cpp
    's/totals.Down += traffic->DownDelta;/totals.Down = traffic->DownTotal;/'
    "exporter: an interface's series follows its own counter, which starts again when it is made again"

    exporter/InterfaceCounters.cpp
    's/route.family == AF_INET6 ? "inet6" : "inet"/"inet"/'
    "exporter: every uplink named inet"

    exporter/ProgramCounters.cpp
    's/TTotals\& into = program.IsShown ? program.Exported : other;/TTotals\& into = program.Exported;/'
    "exporter: programs outside the twenty count into hidden series, not into other"

    exporter/ProgramCounters.cpp
    's/^        program.HourTotal -= program.Hour\[bucket\];$//'
    "exporter: a program's bytes never leave the last hour"

    exporter/MetricsServer.cpp
    's/std::strtol(pid, nullptr, 10) == ::getpid()/true/'
    "exporter: a socket handed to another process taken"

    exporter/MetricsServer.cpp
    's/sin_addr.s_addr) >> 24) == 127;/sin_addr.s_addr) >> 24) == 0;/'
    "exporter: 127.0.0.1 taken as reachable from the network"

    tools/stat/StatOptions.cpp
    's/text.count(QLatin1Char(.:.)) > 1/text.count(QLatin1Char(58)) > 99/'
    "exporter: --serve ::1:9000 read one of two ways"

    # History on SQLite's own library, loaded for each piece of work.
    history/SqliteConnection.cpp
    's/^    if (library.isLoaded())$/    if (false)/'
    "history: SQLite's library stays loaded after a piece of work"

    history/TrafficHistory.cpp
    's/(keepLog \&\& (!db.KeepLog() || /(keepLog \&\& (/'
    "history: the meter's log goes between writes and a reader opens the file as immutable"

    history/TrafficHistory.cpp
    's/^    if (mode != TMode::ReadWrite || !onDisk || !THistoryFile::IsFile(path) ||$/    if (true ||/'
    "history: an ended meter leaves its log and index beside the file"

    history/TrafficHistory.cpp
    's/ || !db.Exec("PRAGMA journal_size_limit = 0")//'
    "history: the log kept between writes keeps the pages it copied"

    history/TrafficHistory.cpp
    's/version == QString::number(SchemaVersion) ? TResult::Done/version.has_value() ? TResult::Done/'
    "history: a file made anew between writes gets no tables"

    history/TrafficHistory.cpp
    '/^TTrafficHistory::TResult TTrafficHistory::WriteBuckets/,/^}/s/^    programs.ForgetIds();/    ;/'
    "history: program ids of a file removed since the last write used again"
)

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SCRATCH=${1:-${TMPDIR:-/tmp}/kz-mutants}
SRC=$SCRATCH/src
BUILD=$SCRATCH/build
LOGS=$SCRATCH/logs
mkdir -p "$SRC" "$BUILD" "$LOGS"
SRC=$(cd "$SRC" && pwd)
case "$SRC/" in
"$ROOT"/*) echo "mutants.sh: the scratch folder must lie outside the source tree" >&2; exit 2 ;;
esac

# Brings the copy up to the source tree (tracked and new files, not ignored
# ones). Only files that differ are copied, so the build stays incremental.
sync_sources() {
    local list=$SCRATCH/files
    git -C "$ROOT" ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -f "$ROOT/$f" ] && printf '%s\n' "$f"; done |
        sort >"$list"
    while IFS= read -r f; do
        if ! cmp -s "$ROOT/$f" "$SRC/$f"; then
            mkdir -p "$(dirname "$SRC/$f")"
            cp "$ROOT/$f" "$SRC/$f"
        fi
        [ -x "$ROOT/$f" ] && chmod +x "$SRC/$f"
    done <"$list"
    # Files removed or moved in the tree leave the copy too.
    (cd "$SRC" && find . -type f -printf '%P\n' | sort) | comm -23 - "$list" |
        while IFS= read -r f; do rm -f "$SRC/$f"; done
}

build() {
    cmake --build "$BUILD" -j"${JOBS:-2}" >"$1" 2>&1
}

# Runs the unit tests; prints the failed tests' names, if any.
run_tests() {
    local log=$1
    (cd "$BUILD" && ctest -LE e2e -j"${JOBS:-2}" --timeout 120 >"$log" 2>&1)
    local status=$?
    sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p' "$log" | head -3 | paste -sd ' '
    return $status
}

sync_sources
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
if ! cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKZ_BUILD_BENCH=OFF -DKZ_E2E=OFF "${launcher[@]}" >"$LOGS/configure.log" 2>&1; then
    echo "mutants.sh: the copy does not configure; see $LOGS/configure.log" >&2
    exit 2
fi
if ! build "$LOGS/baseline-build.log"; then
    echo "mutants.sh: the unchanged copy does not build; see $LOGS/baseline-build.log" >&2
    exit 2
fi
if ! failed=$(run_tests "$LOGS/baseline-tests.log"); then
    echo "mutants.sh: the unchanged copy fails tests ($failed); see $LOGS/baseline-tests.log" >&2
    exit 2
fi

caught=0
total=0
for ((i = 0; i < ${#FAULTS[@]}; i += 3)); do
    file=${FAULTS[i]} expression=${FAULTS[i + 1]} what=${FAULTS[i + 2]}
    n=$((i / 3 + 1))
    total=$((total + 1))
    detail=""
    if [ ! -f "$SRC/$file" ] || ! sed -i "$expression" "$SRC/$file" 2>"$LOGS/$n-sed.log" ||
        cmp -s "$ROOT/$file" "$SRC/$file"; then
        result="not applied"
    elif ! build "$LOGS/$n-build.log"; then
        result="does not build"
    elif detail=$(run_tests "$LOGS/$n-tests.log"); then
        result="missed"
    else
        result="caught"
        caught=$((caught + 1))
    fi
    [ -f "$ROOT/$file" ] && cp "$ROOT/$file" "$SRC/$file"
    printf '%-15s %-45s %s%s\n' "$result" "$file" "$what" "${detail:+  [$detail]}"
done

echo "$caught of $total faults caught"
[ "$caught" -eq "$total" ]
