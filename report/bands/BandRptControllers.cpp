/*
 * Drives the printing of a report's data levels. A controller finds its groups and nested levels
 * among the components (BuildLevelTree), lists their bands in print order (ListLevelBands),
 * prepares each level, then runs it. A run prints the header and column header, then for each
 * record the pending group headers, the levels printed before the detail, the detail, the levels
 * after it, and the group footers once a group changes, and finally the closing footers and the
 * footer. TBRControllerBand puts a controller inside a band under a Master. TBRSubDetail adds a
 * dataset and header and footer bands. The Has* switch classes create or delete bands.
 */
#include "report/bands/BandRptControllers.h"

#include "platform/core/ClassBuilder.h"
#include "platform/core/HostServices.h"
#include "platform/data/DB.h"
#include "platform/data/DBTables.h"
#include "report/bands/BandRptGroups.h"
#include "report/bands/BandRptReport.h"

#include <set>

// A null or closed dataset counts as unusable. RunLevel then falls back to OnNeedData or to the
// empty level.
bool DataSetUsable(const TDataSet* data_set) { return data_set && data_set->Active(); }

// ---------------------------------------------------- TBRCustomController

TBRCustomController::TBRCustomController(TComponent* creator) : TComponent(nullptr), Creator(creator) { Scope = this; }

// Registered once and marked abstract, so only the derived controllers are created from a layout.
TClass TBRCustomController::StaticClass() {
    static const TClassInfo info =
        core::ClassBuilder<TBRCustomController, TComponent>("TBRCustomController").Abstract().Build();
    return &info;
}
TClass TBRCustomController::ClassType() const { return StaticClass(); }

// The controller never becomes its own master. A master that is not a report, controller or
// controller band is ignored and the old master is kept. Free notification moves with the master
// so Notification can clear it when the master is freed.
void TBRCustomController::SetLevelMaster(TComponent* master) {
    if (master == this) return;
    if (master && !dynamic_cast<TCustomBandReport*>(master) && !dynamic_cast<TBRCustomController*>(master) &&
        !dynamic_cast<TBRControllerBand*>(master))
        return;
    if (master_) master_->RemoveFreeNotification(this);
    master_ = master;
    if (master) master->FreeNotification(this);
}

// Iterates over a copy, so a listener that changes DetailListeners while it is notified does not
// disturb the loop.
void TBRCustomController::NotifyDetailListeners(std::uint8_t code) {
    const std::vector<report::Printable*> listeners = DetailListeners;
    for (report::Printable* p : listeners) p->LevelNotification(this, code);
}

// Rebuilds the three lists from scratch. When Scope is a controller, its creator's components are
// searched; otherwise the components of Scope's owner are searched. After that come the components
// of Scope itself, and finally the level's datasets are listed.
void TBRCustomController::BuildLevelTree() {
    if (InState(csDestroying)) return;
    BeforeLevels.clear();
    AfterLevels.clear();
    Groups.clear();
    if (dynamic_cast<TBRCustomController*>(Scope)) collect_level_children(Creator);
    else if (Scope) collect_level_children(Scope->Owner());
    collect_level_children(Scope);
    ListLevelDataSets();
}

// Prepares nested levels and groups depth-first. LevelVariable is the compiled element named after
// the creator; it stays null without a report or with an unnamed creator.
void TBRCustomController::PrepareLevel() {
    DetailListeners.clear();
    for (TBRCustomController* c : BeforeLevels) c->PrepareLevel();
    for (TBRCustomController* c : AfterLevels) c->PrepareLevel();
    for (TBRGroup* g : Groups) g->PrepareGroup();
    LevelVariable = nullptr;
    if (ParentReport && Creator && !Creator->Name().empty())
        LevelVariable = ParentReport->Functions()->FirstCompiledElement(Creator->Name());
}

void TBRCustomController::UpdateLevelValue() {
    EvalValue value;
    LevelValue(value);
    TBREvEnvironment::StoreConstant(LevelVariable, value);
}

void TBRCustomController::UnprepareLevel() {
    for (TBRCustomController* c : BeforeLevels) c->UnprepareLevel();
    for (TBRCustomController* c : AfterLevels) c->UnprepareLevel();
    for (TBRGroup* g : Groups) g->UnprepareGroup();
    LevelVariable = nullptr;
}

// The base level has no records: it prints only the empty level, and only when PrintIfEmpty is
// set.
void TBRCustomController::RunLevel() {
    if (PrintIfEmpty) PrintEmptyLevel();
}

void TBRCustomController::PrintEmptyLevel() {
    PrintBeforeLevels();
    PrintAfterLevels();
}

void TBRCustomController::PrintBeforeLevels() {
    // A copy again: a nested level freed during the run is erased from BeforeLevels by
    // Notification.
    const std::vector<TBRCustomController*> levels = BeforeLevels;
    for (TBRCustomController* c : levels) c->RunLevel();
}

void TBRCustomController::PrintAfterLevels() {
    const std::vector<TBRCustomController*> levels = AfterLevels;
    for (TBRCustomController* c : levels) c->RunLevel();
}

// Finds the first group that reports a change. The groups after it take their new value without
// being checked. Example: with groups Country and City, a Country change makes City take its
// value, sets HeadersPending and returns true. Returns false when no group changed.
bool TBRCustomController::CheckGroups() {
    for (std::size_t i = 0; i < Groups.size(); ++i) {
        if (!Groups[i]->CheckGroupChange()) continue;
        for (std::size_t j = i + 1; j < Groups.size(); ++j) Groups[j]->TakeGroupValue();
        HeadersPending = true;
        return true;
    }
    return false;
}

void TBRCustomController::ReprintGroupHeaders() {
    // Groups from the first changed one on print their headers anyway (or
    // are ending); the open groups outside them still repeat theirs. Once
    // the changed headers have printed, every open group may repeat.
    if (ClosingGroups) return;
    // pending is the index of the first changed group while headers are pending; otherwise it is
    // Groups.size(), so every group may repeat. Example: with three groups where group 1 changed,
    // only group 0 may repeat here.
    std::size_t pending = Groups.size();
    if (HeadersPending)
        for (std::size_t i = 0; i < Groups.size(); ++i)
            if (Groups[i]->GroupChanged) {
                pending = i;
                break;
            }
    for (TBRCustomController* c : BeforeLevels) c->ReprintGroupHeaders();
    // The first group due to repeat repeats with every group inside it. The
    // change marks are left alone: footers may be printing by them.
    std::size_t first = pending;
    // Example: with pending 3 and group 1 due, groups 1 and 2 print their headers and group 0 does
    // not.
    for (std::size_t i = 0; i < pending; ++i)
        if (Groups[i]->ReprintDue()) {
            first = i;
            break;
        }
    const std::vector<TBRGroup*> groups = Groups;
    for (std::size_t i = first; i < pending; ++i) {
        // Marked first, so that a header breaking the page itself does not repeat again.
        if (ParentReport) groups[i]->GroupHeaderPage = ParentReport->PageCount();
        groups[i]->PrintGroupHeader();
    }
    for (TBRCustomController* c : AfterLevels) c->ReprintGroupHeaders();
}

// Prints headers in list order, outer before inner, then clears the pending mark so
// ReprintGroupHeaders no longer holds back the changed groups.
void TBRCustomController::PrintChangedGroupHeaders() {
    const std::vector<TBRGroup*> groups = Groups;
    for (TBRGroup* g : groups)
        if (g->GroupChanged) g->PrintGroupHeader();
    HeadersPending = false;
}

// Footers go in reverse order, so an inner group's footer prints before the footer of the group
// around it.
void TBRCustomController::PrintChangedGroupFooters() {
    const std::vector<TBRGroup*> groups = Groups;
    for (auto it = groups.rbegin(); it != groups.rend(); ++it)
        if ((*it)->GroupChanged) (*it)->PrintGroupFooter();
}

// Used once the records end: each group that has not yet closed on a change becomes marked and
// prints its last footer. Each group that just closed becomes unmarked.
void TBRCustomController::InvertGroupChanges() {
    for (TBRGroup* g : Groups) g->GroupChanged = !g->GroupChanged;
}

// Groups are taken only when their master is Scope and they are not being destroyed. Controller
// bands add their controller, plain controllers add themselves, and this controller is skipped.
// Each level found inherits ParentReport, goes to the before list or the after list by
// PrintBefore, and builds its own tree in turn.
void TBRCustomController::collect_level_children(TComponent* component) {
    if (!component) return;
    for (int i = 0; i < component->ComponentCount(); ++i) {
        TComponent* c = component->Components(i);
        TBRCustomController* level = nullptr;
        if (auto* group = dynamic_cast<TBRGroup*>(c)) {
            if (group->Master() == Scope && !group->InState(csDestroying)) {
                Groups.push_back(group);
                group->AttachToReport(ParentReport);
            }
            continue;
        }
        if (auto* band = dynamic_cast<TBRControllerBand*>(c)) {
            if (band->InState(csDestroying) || band->Master() != Scope) continue;
            level = band->Controller();
        } else if (auto* ctl = dynamic_cast<TBRCustomController*>(c)) {
            if (ctl->Master() != Scope) continue;
            level = ctl;
        }
        if (!level || level == this) continue;
        level->ParentReport = ParentReport;
        if (level->PrintBefore) BeforeLevels.push_back(level);
        else AfterLevels.push_back(level);
        level->BuildLevelTree();
    }
}

// A freed component is dropped from the master and from every list, so later runs never touch it.
void TBRCustomController::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == master_) master_ = nullptr;
    std::erase(BeforeLevels, component);
    std::erase(AfterLevels, component);
    std::erase(Groups, component);
}

// ----------------------------------------------------------- TBRController

TBRController::TBRController(TComponent* creator) : TBRCustomController(creator) {}

TClass TBRController::StaticClass() {
    static const TClassInfo info = core::ClassBuilder<TBRController, TBRCustomController>("TBRController").Build();
    return &info;
}
TClass TBRController::ClassType() const { return StaticClass(); }

// Free notification follows the dataset, so Notification can clear data_set_ when the dataset is
// freed.
void TBRController::SetDataSet(TDataSet* data_set) {
    if (data_set_) data_set_->RemoveFreeNotification(this);
    data_set_ = data_set;
    if (data_set) data_set->FreeNotification(this);
}

// Report order for groups G1 and G2: Header, G1, G2, the before levels' bands, Detail, the after
// levels' bands, G2's footer, G1's footer, Footer. Nested levels insert their own chains
// recursively.
void TBRController::ListLevelBands() {
    if (!ParentReport) return;
    ParentReport->AddBandChain(Header);
    for (TBRGroup* g : Groups) ParentReport->AddBandChain(g);
    for (TBRCustomController* c : BeforeLevels) c->ListLevelBands();
    ParentReport->AddBandChain(Detail);
    for (TBRCustomController* c : AfterLevels) c->ListLevelBands();
    for (auto it = Groups.rbegin(); it != Groups.rend(); ++it) ParentReport->AddBandChain((*it)->FooterBand());
    ParentReport->AddBandChain(Footer);
}

// A dataset is listed only during a run and only while it is active.
void TBRController::ListLevelDataSets() {
    report::ReportRun* run = ParentReport ? ParentReport->Run() : nullptr;
    if (run && DataSetUsable(data_set_)) run->DataSets()->Add(data_set_);
}

// Parameter names are upper-cased and looked up among the report's functions. The first match sets
// UpdateSQLParams and ends the loop. A dataset that is not a query leaves the flag false.
void TBRController::PrepareLevel() {
    TBRCustomController::PrepareLevel();
    UpdateSQLParams = false;
    auto* query = dynamic_cast<TQuery*>(data_set_);
    if (!query || !ParentReport) return;
    TParams* params = query->Params();
    for (int i = 0; i < params->Count() && !UpdateSQLParams; ++i)
        UpdateSQLParams = ParentReport->Functions()->IndexOf(UpperCase(params->Items(i)->Name())) >= 0;
}

// Prints the level as though it had one empty record, in the same order a record prints.
void TBRController::PrintEmptyLevel() {
    if (!ParentReport) return;
    // Reached by RunLevel between runs too: the bands then print nowhere,
    // while the nested levels still run.
    const auto print = [this](TBRCustomBand* band) {
        if (report::ReportRun* run = ParentReport->Run()) run->PrintBand(band);
    };
    print(Header);
    PrintBeforeLevels();
    print(Detail);
    PrintAfterLevels();
    print(Footer);
}

namespace {
// A dataset that closed while its level still read it ends the run: its
// records would otherwise seem to end there.
void check_still_open(const TDataSet* data_set) {
    // The check runs before and after each Next, so a dataset closed by an event is never taken
    // for its end.
    if (!data_set->Active())
        throw EDatabaseError(data_set->Name() + ": the dataset was closed while the report read it");
}
}  // namespace

void TBRController::RunLevel() {
    TCustomBandReport* report = ParentReport;
    // Each run of the level starts its groups without a value.
    for (TBRGroup* g : Groups) g->GroupHasValue = false;
    const bool data_driven = DataSetUsable(data_set_);
    // With no usable dataset, no OnNeedData and no report, only the empty level can print.
    if ((!data_driven && !OnNeedData) || !report) {
        if (PrintIfEmpty) PrintEmptyLevel();
        return;
    }
    // Events can free the report. After each call that may run one, the token is checked, and the
    // run is abandoned if the report is gone.
    const auto alive = report->AliveToken();
    bool more = true;
    // A data-driven level refreshes its query parameters, rewinds, and treats Eof as "no records".
    // In the designer OnNeedData is never called, so more stays true and exactly one detail
    // prints: the loop's else branch sets more to false.
    if (data_driven) {
        if (UpdateSQLParams) RefreshQueryParameters(data_set_, report->Functions());
        check_still_open(data_set_);
        data_set_->First();
        more = !data_set_->Eof();
        if (!more && PrintIfEmpty) PrintEmptyLevel();
    } else if (!InState(csDesigning)) {
        OnNeedData(Scope, more);
        TCustomBandReport::check_alive(alive);
    }
    DetailNumber = 0;
    // Detail is pointed at this controller even when there are no records.
    if (Detail) Detail->DetailController = this;
    if (!more) return;
    core::host().ProcessMessages();
    TCustomBandReport::check_alive(alive);
    // Bands print on the report's run; without one nothing prints.
    if (!report->Run()) return;
    report::ReportRun& run = *report->Run();
    if (run.Position().CancelRequested) return;
    // Only the report's own level skips the next forced page after its header, and only it prints
    // the column header.
    const bool report_level = dynamic_cast<TCustomBandReport*>(Scope) != nullptr;
    if (Header) {
        run.PrintBand(Header);
        if (report_level) run.SkipNextForcedPage();
    }
    // The column header prints at this point only up to the first page, or on every report of a
    // chain.
    if ((run.Position().PageCount <= 1 || run.ChainPart) && report_level) {
        TBRCustomBand* column_header = report->Bands()->FindBandOfType(rbColumnHeader);
        if (column_header && column_header->Enabled()) {
            run.PrintBand(column_header);
            run.SkipNextForcedPage();
        }
    }
    // Takes the first record's group values before the loop starts.
    CheckGroups();
    auto* band_report = dynamic_cast<TBandReport*>(report);
    // Progress is shown only for the report's own dataset, and the records are counted at most
    // once.
    const bool progress = band_report && data_driven && band_report->DataSet() == data_set_;
    // The records are counted for the progress alone, when something shows
    // it: counting runs the query once more.
    int record_count = -1;
    while (more) {
        core::host().ProcessMessages();
        TCustomBandReport::check_alive(alive);
        if (run.Position().CancelRequested || run.Output().Cancelled()) return;
        // Each record counts, then the headers get room, then the record prints with its nested
        // levels around the detail.
        ++DetailNumber;
        KeepHeadersWithDetail();
        PrintChangedGroupHeaders();
        PrintBeforeLevels();
        run.PrintBand(Detail);
        PrintAfterLevels();
        if (data_driven) {
            check_still_open(data_set_);
            data_set_->Next();
            check_still_open(data_set_);
            more = !data_set_->Eof();
        } else {
            more = false;
            if (!InState(csDesigning)) {
                OnNeedData(Scope, more);
                TCustomBandReport::check_alive(alive);
            }
        }
        // Groups are checked on the new record. Footers need the values of the record that ended
        // the group, so the dataset steps back one record and forward again.
        if (CheckGroups()) {
            if (data_driven) data_set_->Prior();
            PrintChangedGroupFooters();
            if (data_driven) data_set_->Next();
        }
        if (progress && run.Output().ShowsProgress()) {
            if (record_count < 0) record_count = band_report->RecordCountOrOne();
            // The product is formed in 64 bits, so large counts cannot overflow. Example: record
            // 50 of 200 gives 25. A count of zero shows nothing.
            if (record_count != 0) run.Output().NotifyProgress(int(std::int64_t(DetailNumber) * 100 / record_count));
        }
    }
    // Closes every group still open. ClosingGroups stops repeated headers while these footers
    // print, and it is reset even when a footer throws.
    InvertGroupChanges();
    ClosingGroups = true;
    try {
        PrintChangedGroupFooters();
    } catch (...) {
        ClosingGroups = false;
        throw;
    }
    ClosingGroups = false;
    if (Footer) {
        // A footer needs a page. When it is taller than the room that is left, it moves to a new
        // column.
        if (run.Position().PageCount == 0) run.NewPage();
        if (Footer->Size()->NativeHeight() > run.AvailableSpace()) run.NewColumn();
        run.PrintBand(Footer);
    }
}

// Keeps the changed group headers together with the first detail. Example: available 100, need
// 150, CurrentY 900, PageBodyTop 100 gives body 900. Since 150 > 100 and 150 ≤ 900, and the run is
// below the column top, a new column starts.
void TBRController::KeepHeadersWithDetail() {
    report::ReportRun* run = ParentReport ? ParentReport->Run() : nullptr;
    if (!run || run->Position().PageCount == 0 || !HeadersPending) return;
    long double need = 0;
    for (TBRGroup* g : Groups)
        if (g->GroupChanged && g->Enabled()) need += g->HeightWithLinks(true);
    if (need == 0) return;
    if (Detail && Detail->Enabled()) need += Detail->HeightWithLinks(true);
    const std::int64_t available = run->AvailableSpace();
    // Room a fresh column's body offers: nothing is gained where they would
    // not fit there either, nor at the top of a column.
    const std::int64_t body = available + run->Position().CurrentY - run->Position().PageBodyTop;
    const std::int64_t h = Rnd(need);
    if (h > available && h <= body && run->Position().CurrentY > run->Position().ColumnTop) run->NewColumn();
}

// Header, detail, footer and dataset are cleared when freed, so RunLevel skips them.
void TBRController::Notification(TComponent* component, TOperation operation) {
    TBRCustomController::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == Header) Header = nullptr;
    if (component == Detail) Detail = nullptr;
    if (component == Footer) Footer = nullptr;
    if (component == data_set_) data_set_ = nullptr;
}

// ------------------------------------------------------- TBRControllerBand

TBRControllerBand::TBRControllerBand(TComponent* owner)
    : TBRCustomBand(owner), controller_(std::make_unique<TBRController>(this)) {
    // The band owns its controller and is its detail and its Scope, so nested levels and groups
    // are found among the band's owner's components and its own. A new controller band prints
    // after the detail.
    controller_->Detail = this;
    controller_->Scope = this;
    controller_->SetPrintBeforeDetail(false);
}

// The state is marked first, so that collection and band ordering skip this band while its
// controller is freed.
TBRControllerBand::~TBRControllerBand() {
    SetState(csDestroying, true);
    controller_.reset();
}

TClass TBRControllerBand::StaticClass() {
    static const TClassInfo info = core::ClassBuilder<TBRControllerBand, TBRCustomBand>("TBRControllerBand")
                                       .Abstract()
                                       .Component("Master", &TBRControllerBand::Master, &TBRControllerBand::SetMaster)
                                       .Build();
    return &info;
}
TClass TBRControllerBand::ClassType() const { return StaticClass(); }

// Does nothing unless a layout is being read. A self reference goes to RefuseCircularLink.
void TBRCustomBand::RefuseMasterWhileReading(const TComponent* master) const {
    if (!InState(csReading)) return;
    if (master == this) RefuseCircularLink();
    if (master && !dynamic_cast<const TCustomBandReport*>(master) && !dynamic_cast<const TBRControllerBand*>(master))
        throw EComponentError(master->Name() + " is no report, sub-detail or group band");
}

// Follows the master chain, and the seen set stops on any loop that already exists. Example: with
// A's master B, B.SetMaster(A) meets B at A's master and is refused. Otherwise the master is
// stored, handed to the controller, and the report's band order and layout are rebuilt.
void TBRControllerBand::SetMaster(TComponent* master) {
    RefuseMasterWhileReading(master);
    if (master == this) return;
    std::set<const TComponent*> seen;
    for (const TComponent* m = master; m && seen.insert(m).second;) {
        if (m == this) {
            RefuseCircularLink();
            return;
        }
        auto* band = dynamic_cast<const TBRControllerBand*>(m);
        m = band ? band->master_ : nullptr;
    }
    if (master_) master_->RemoveFreeNotification(this);
    master_ = master;
    controller_->SetLevelMaster(master);
    if (Report() && !Report()->InState(csDestroying)) {
        Report()->RebuildBandOrder();
        Report()->ArrangeBands();
    }
    if (master) master->FreeNotification(this);
}

void TBRControllerBand::SetParent(report::Control* parent) {
    TBRCustomBand::SetParent(parent);
    // A band without a master that is placed on a report takes that report as its master.
    if (!master_)
        if (auto* report = dynamic_cast<TCustomBandReport*>(Parent())) SetMaster(report);
}

void TBRControllerBand::AddToBandOrder() {
    if (Report()) Report()->AddBandChain(this);
}

void TBRControllerBand::Notification(TComponent* component, TOperation operation) {
    TBRCustomBand::Notification(component, operation);
    // A freed master leaves both the band and its controller without a master.
    if (operation == opRemove && component == master_) {
        master_ = nullptr;
        if (controller_) controller_->SetLevelMaster(nullptr);
    }
}

// ---------------------------------------------------------- TBRSubDetail

TBRSubDetail::TBRSubDetail(TComponent* owner)
    : TBRControllerBand(owner), bands_(std::make_unique<TBRSubDetailGroupBands>(this)) {
    SetBandType(rbSubDetail);
}

TBRSubDetail::~TBRSubDetail() {
    SetState(csDestroying, true);
    bands_.reset();
}

// The event OnNeedData is added by hand. Its getter gives an empty reference when there is no
// controller. Its setter accepts only a method reference and throws EPropertyError for anything
// else.
TClass TBRSubDetail::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo i =
            core::ClassBuilder<TBRSubDetail, TBRControllerBand>("TBRSubDetail")
                .Object("Bands", &TBRSubDetail::Bands)
                .Component("DataSet", &TBRSubDetail::DataSet, &TBRSubDetail::SetDataSet)
                .Component("HeaderBand", &TBRSubDetail::HeaderBand, &TBRSubDetail::SetHeaderBand)
                .Component("FooterBand", &TBRSubDetail::FooterBand, &TBRSubDetail::SetFooterBand)
                .Bool("PrintBefore", &TBRSubDetail::PrintBefore, &TBRSubDetail::SetPrintBefore)
                .Bool("PrintIfEmpty", &TBRSubDetail::PrintIfEmpty, &TBRSubDetail::SetPrintIfEmpty)
                .Default(true)
                .Build();
        // OnNeedData lives in the controller.
        core::PropInfo p;
        p.name = "OnNeedData";
        p.kind = core::PropKind::Event;
        p.get = [](const TObject& o) -> core::PropValue {
            auto& s = static_cast<const TBRSubDetail&>(o);
            return s.Controller() ? s.Controller()->OnNeedData.Ref() : core::MethodRef{};
        };
        p.set = [](TObject& o, const core::PropValue& v) {
            auto& s = dynamic_cast<TBRSubDetail&>(o);
            const auto* ref = std::get_if<core::MethodRef>(&v);
            if (!ref) throw EPropertyError("Invalid property value");
            if (s.Controller()) s.Controller()->OnNeedData.Bind(ref->instance, ref->name);
        };
        p.default_value = core::MethodRef{};
        i.Properties.push_back(std::move(p));
        return i;
    }();
    return &info;
}
TClass TBRSubDetail::ClassType() const { return StaticClass(); }

void TBRSubDetail::SetDataSet(TDataSet* data_set) {
    if (Controller()) Controller()->SetDataSet(data_set);
    // The sub-detail also watches the dataset, so its Notification clears the controller's dataset
    // when the dataset is freed.
    if (data_set) data_set->FreeNotification(this);
}

void TBRSubDetail::SetHeaderBand(TBRCustomBand* band) {
    RefuseRoleBandWhileReading(band, rbGroupHeader);
    if (!Controller()) return;
    Controller()->Header = band;
    if (band) {
        // A band given a role takes that role's band type.
        band->SetBandType(rbGroupHeader);
        band->FreeNotification(this);
    }
}

void TBRSubDetail::SetFooterBand(TBRCustomBand* band) {
    RefuseRoleBandWhileReading(band, rbGroupFooter);
    if (!Controller()) return;
    Controller()->Footer = band;
    if (band) {
        band->SetBandType(rbGroupFooter);
        band->FreeNotification(this);
    }
}

// A change moves the sub-detail's bands, so the report re-orders and re-arranges them. An
// unchanged value does nothing.
void TBRSubDetail::SetPrintBefore(bool print_before) {
    if (!Controller() || Controller()->PrintBefore == print_before) return;
    Controller()->SetPrintBeforeDetail(print_before);
    if (Report()) {
        Report()->RebuildBandOrder();
        Report()->ArrangeBands();
    }
}

void TBRSubDetail::SetPrintIfEmpty(bool print_if_empty) {
    if (Controller()) Controller()->PrintIfEmpty = print_if_empty;
}

void TBRSubDetail::AddControllerClient(report::Printable* printable) {
    if (Controller()) Controller()->AddDetailListener(printable);
}

// The header chain, the sub-detail and the footer chain are listed in that order.
void TBRSubDetail::AddToBandOrder() {
    if (InState(csDestroying) || !Report()) return;
    Report()->AddBandChain(HeaderBand());
    Report()->AddBandChain(this);
    Report()->AddBandChain(FooterBand());
}

// Once read, the sub-detail's dataset is compared with the dataset of each master up the chain.
// Any match throws EReadError, and the seen set ends looping chains.
void TBRSubDetail::Loaded() {
    TBRControllerBand::Loaded();
    TDataSet* own = DataSet();
    if (!own) return;
    std::set<const TComponent*> seen;
    for (const TComponent* m = Master(); m && seen.insert(m).second;) {
        const TDataSet* theirs = nullptr;
        if (auto* report = dynamic_cast<const TBandReport*>(m)) theirs = report->DataSet();
        auto* band = dynamic_cast<const TBRControllerBand*>(m);
        if (band && band->Controller()) theirs = band->Controller()->DataSet();
        if (theirs == own)
            throw EReadError("Error reading " + Name() + ".DataSet: " + own->Name() + " is the dataset of " +
                             (m == Master() ? "its master " : "a level above it, ") + m->Name() +
                             "; a sub-detail reads a dataset of its own");
        m = band ? band->Master() : nullptr;
    }
}

void TBRSubDetail::Notification(TComponent* component, TOperation operation) {
    TBRControllerBand::Notification(component, operation);
    if (operation != opRemove || !Controller()) return;
    if (component == Controller()->Footer) Controller()->Footer = nullptr;
    if (component == Controller()->Header) Controller()->Header = nullptr;
    if (component == Controller()->DataSet()) Controller()->SetDataSet(nullptr);
}

// ------------------------------------------------ TBRSubDetailGroupBands

TClass TBRSubDetailGroupBands::StaticClass() {
    static const TClassInfo info =
        core::ClassBuilder<TBRSubDetailGroupBands, TPersistent>("TBRSubDetailGroupBands")
            .Bool("HasHeader", &TBRSubDetailGroupBands::HasHeader, &TBRSubDetailGroupBands::SetHasHeader)
            .Stored(false)
            .Bool("HasFooter", &TBRSubDetailGroupBands::HasFooter, &TBRSubDetailGroupBands::SetHasFooter)
            .Stored(false)
            .Build();
    return &info;
}
TClass TBRSubDetailGroupBands::ClassType() const { return StaticClass(); }

// Derived from the bands themselves. That is why these switches are not stored and only the bands
// are written.
bool TBRSubDetailGroupBands::HasHeader() const { return SubDetail && SubDetail->HeaderBand(); }
bool TBRSubDetailGroupBands::HasFooter() const { return SubDetail && SubDetail->FooterBand(); }

// Switching on creates a standard band through the report, and nothing happens without one.
// Switching off detaches the band before deleting it.
void TBRSubDetailGroupBands::SetHasHeader(bool has) {
    if (!SubDetail || has == HasHeader()) return;
    if (has) {
        if (!SubDetail->Report()) return;
        SubDetail->SetHeaderBand(SubDetail->Report()->CreateStandardBand(rbGroupHeader));
    } else {
        TBRCustomBand* band = SubDetail->HeaderBand();
        SubDetail->SetHeaderBand(nullptr);
        delete band;
    }
}

void TBRSubDetailGroupBands::SetHasFooter(bool has) {
    if (!SubDetail || has == HasFooter()) return;
    if (has) {
        if (!SubDetail->Report()) return;
        SubDetail->SetFooterBand(SubDetail->Report()->CreateStandardBand(rbGroupFooter));
    } else {
        TBRCustomBand* band = SubDetail->FooterBand();
        SubDetail->SetFooterBand(nullptr);
        delete band;
    }
}

// ------------------------------------------------------ TBandReportBands

namespace {
// The band type of a switch index; index 5 has none.
bool switch_type(int index, TBRBandType& type) {
    // Index 5 has no band. Any other index outside 1..6, such as 7, means the summary.
    switch (index) {
    case 1: type = rbTitle; return true;
    case 2: type = rbPageHeader; return true;
    case 3: type = rbColumnHeader; return true;
    case 4: type = rbDetail; return true;
    case 5: return false;
    case 6: type = rbPageFooter; return true;
    default: type = rbSummary; return true;
    }
}
}  // namespace

// Each switch is a getter and setter pair bound to its index. Only the first call builds the class
// information, and the pairs of later calls go unused.
TClass TBandReportBands::StaticClass() {
    auto sw = [](int index) {
        return std::make_pair([index](const TBandReportBands& b) { return b.GetBandPresent(index); },
                              [index](TBandReportBands& b, bool v) { b.SetBandPresent(index, v); });
    };
    auto [tg, ts] = sw(1);
    auto [hg, hs] = sw(2);
    auto [cg, cs] = sw(3);
    auto [dg, ds] = sw(4);
    auto [fg, fs] = sw(6);
    auto [sg, ss] = sw(7);
    static const TClassInfo info = core::ClassBuilder<TBandReportBands, TPersistent>("TBandReportBands")
                                       .Bool("HasTitle", tg, ts).Stored(false)
                                       .Bool("HasPageHeader", hg, hs).Stored(false)
                                       .Bool("HasColumnHeader", cg, cs).Stored(false)
                                       .Bool("HasDetail", dg, ds).Stored(false)
                                       .Bool("HasPageFooter", fg, fs).Stored(false)
                                       .Bool("HasSummary", sg, ss).Stored(false)
                                       .Build();
    return &info;
}
TClass TBandReportBands::ClassType() const { return StaticClass(); }

TBRCustomBand* TBandReportBands::FindBandOfType(TBRBandType type) const {
    return Report ? Report->FindBand(type) : nullptr;
}

TBRCustomBand* TBandReportBands::BandByIndex(int index) const {
    TBRBandType type;
    if (!switch_type(index, type)) return nullptr;
    return FindBandOfType(type);
}

bool TBandReportBands::GetBandPresent(int index) const { return BandByIndex(index) != nullptr; }

// Creates or deletes the band of that type only when presence actually changes and the index names
// a type.
void TBandReportBands::SetBandPresent(int index, bool present) {
    TBRBandType type;
    if (!Report || !switch_type(index, type)) return;
    if (GetBandPresent(index) == present) return;
    if (present) Report->CreateStandardBand(type);
    else delete FindBandOfType(type);
}
