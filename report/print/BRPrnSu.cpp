/*
 * Connects the engine's paper, bin, copy, duplex and orientation values to a printer's device mode
 * through the code tables. LoadFromDevice fills them from the live device mode and the printer's
 * pixel metrics. ApplyToDevice builds a new device mode from them. The checked setters change a
 * value only where the device mode lists that field. The file also copies report-level settings
 * between objects and describes their stored properties for the class registry.
 */
#include "report/print/BRPrnSu.h"

#include <cmath>

#include "platform/core/ClassBuilder.h"
#include "platform/core/HostServices.h"

namespace report {

// Default and Custom have no size, so they are skipped, leaving the 68 rows from Letter to
// A3ExtraTrans.
std::vector<graphics::PaperSizeRow> DevicePaperTable() {
    std::vector<graphics::PaperSizeRow> rows;
    for (const PaperRow& row : PaperRows)
        if (HasPaperDimension(row.Size)) rows.push_back({row.Code, row.Width, row.Height});
    return rows;
}

namespace {
// value / per * 254, 0 when the device reports no pixels per inch.
std::int32_t pixels_to_native(int value, int per) { return per > 0 ? RoundEven(double(value) / per * 254.0) : 0; }
}  // namespace

}  // namespace report

using namespace report;

// ---------------------------------------------------------------- TPrinterSettings

TPrinterSettings::TPrinterSettings() = default;

void TPrinterSettings::SetPrinter(TPrinter* printer) {
    printer_ = printer;
    // Without a printer, or with no printers listed, the previous values stay as they are.
    if (printer_ && printer_->PrinterCount() > 0) LoadFromDevice();
}

bool TPrinterSettings::has_printer() const { return printer_ != nullptr && printer_->Destination() != nullptr; }

void TPrinterSettings::LoadFromDevice() {
    if (!has_printer()) return;
    core::host().ProcessMessages();
    Device = printer_->Device();
    Driver = printer_->Driver();
    Port = printer_->Port();
    // The hook works on the printer's own device mode: what it changes
    // stays with the printer and is what the settings read.
    TDeviceMode& mode = *printer_->DevMode();
    bool cancel = false;
    // A cancel leaves every numeric value as it was. Device, Driver and Port are already updated,
    // and any edits the hook made to the live mode remain.
    OnGetPrinterSettings(this, cancel, &mode);
    if (cancel) return;
    const std::uint32_t f = mode.Fields;
    pixels_x_ = printer_->PixelsPerInchX();
    pixels_y_ = printer_->PixelsPerInchY();
    copies_ = (f & DM_COPIES) ? mode.Copies : 1;
    // An unknown source code leaves First. Code 1 gives First rather than Upper, and code 14 gives
    // Cassette, because the first match wins.
    output_bin_ = TBRBin::First;
    if (f & DM_DEFAULTSOURCE)
        for (const BinRow& row : BinRows)
            if (row.Code == mode.DefaultSource) {
                output_bin_ = row.Bin;
                break;
            }
    // When the device has no duplex field, duplex_ and ExtendedDuplex keep their earlier values.
    if (f & DM_DUPLEX) {
        duplex_ = mode.Duplex != DMDUP_SIMPLEX;
        ExtendedDuplex = mode.Duplex;
    }
    // The offset is physical pixels turned into tenths of a millimetre. For example, 150 px at 600
    // dpi is 0.25 in, which gives 63.5 and rounds to 64.
    left_offset_ = pixels_to_native(printer_->PhysicalOffsetX(), pixels_x_);
    top_offset_ = pixels_to_native(printer_->PhysicalOffsetY(), pixels_y_);
    paper_size_ = TBRPaperSize::Default;
    if (f & DM_PAPERSIZE)
        for (const PaperRow& row : PaperRows)
            if (row.Code == mode.PaperSize) {
                paper_size_ = row.Size;
                break;
            }
    paper_width_ = pixels_to_native(printer_->PhysicalWidth(), pixels_x_);
    paper_length_ = pixels_to_native(printer_->PhysicalHeight(), pixels_y_);
    // Each code the printer reports marks the first ordinal from 1 to 68 with that code. Default
    // (0) and Custom (256) are never marked.
    supported_.fill(false);
    for (int code : printer_->PaperCodes())
        for (int i = 1; i <= 68; ++i)
            if (PaperCodeTable[std::size_t(i)] == code) {
                supported_[std::size_t(i)] = true;
                break;
            }
    // This is set even when the printer reports no codes, which makes Custom count as supported.
    supported_read_ = true;
    // These three are copied whether or not the mode lists their fields.
    PrintQuality = mode.PrintQuality;
    Collate = mode.Collate;
    ColorOption = mode.Color;
}

void TPrinterSettings::ApplyToDevice() {
    if (!printer_) return;
    // Building on a copy means a cancelling hook leaves the printer's mode unchanged.
    TDeviceMode mode = *printer_->DevMode();
    mode.Fields |= DM_PAPERLENGTH;
    mode.PaperLength = PaperLength();
    mode.Fields |= DM_PAPERWIDTH;
    mode.PaperWidth = PaperWidth();
    // With Custom and no custom code, this writes Custom's table code, 256.
    if ((mode.Fields & DM_PAPERSIZE) && paper_size_ != TBRPaperSize::Default)
        mode.PaperSize = UseCustomPaperCode ? CustomPaperCode : PaperCodeTable[std::size_t(paper_size_)];
    mode.Fields |= DM_COPIES;
    mode.Copies = copies_;
    mode.Fields |= DM_DUPLEX;
    // A nonzero ExtendedDuplex wins. Otherwise duplex_ chooses between horizontal and simplex.
    mode.Duplex = ExtendedDuplex != 0 ? ExtendedDuplex : duplex_ ? DMDUP_HORIZONTAL : DMDUP_SIMPLEX;
    mode.Fields |= DM_DEFAULTSOURCE;
    mode.DefaultSource = UseCustomBinCode ? CustomBinCode : BinCodeTable[std::size_t(output_bin_)];
    mode.Fields |= DM_ORIENTATION;
    mode.Orientation = graphics::device_orientation(orientation_);
    mode.Collate = Collate;
    mode.PrintQuality = PrintQuality;
    mode.Color = ColorOption;
    bool cancel = false;
    OnApplyPrinterSettings(this, cancel, &mode);
    if (!cancel) *printer_->DevMode() = mode;
}

std::int32_t TPrinterSettings::PaperWidth() const {
    if (!HasPaperDimension(paper_size_)) return paper_width_;
    // The table is in millimetres, so A4 gives 210 * 10 = 2100 and Letter gives 215.9 * 10 = 2159.
    return RoundEven(PaperDimensionTable[std::size_t(paper_size_)].Width * 10);
}

std::int32_t TPrinterSettings::PaperLength() const {
    if (!HasPaperDimension(paper_size_)) return paper_length_;
    return RoundEven(PaperDimensionTable[std::size_t(paper_size_)].Height * 10);
}

bool TPrinterSettings::HasDevModeField(std::uint32_t mask) const {
    if (!has_printer()) return false;
    // Every bit of mask must be present, not just one.
    return (printer_->DevMode()->Fields & mask) == mask;
}

bool TPrinterSettings::SetCopies(std::int32_t value) {
    // Without a printer, HasDevModeField is false, so copies, duplex and bin are refused.
    if (!HasDevModeField(DM_COPIES)) return false;
    copies_ = value;
    return true;
}

bool TPrinterSettings::SetOrientation(TPrinterOrientation value) {
    // With no printer, the orientation is accepted unchecked.
    if (has_printer() && !HasDevModeField(DM_ORIENTATION)) return false;
    orientation_ = value;
    return true;
}

bool TPrinterSettings::SetDuplex(bool value) {
    if (!HasDevModeField(DM_DUPLEX)) return false;
    duplex_ = value;
    return true;
}

bool TPrinterSettings::SetOutputBin(TBRBin value) {
    if (!HasDevModeField(DM_DEFAULTSOURCE)) return false;
    output_bin_ = value;
    return true;
}

bool TPrinterSettings::PaperSupported(TBRPaperSize value) const {
    // Default reaches the second test and always answers false.
    if (value == TBRPaperSize::Custom) return supported_read_;
    return HasPaperDimension(value) && supported_[std::size_t(value)];
}

bool TPrinterSettings::SetPaperSize(TBRPaperSize value) {
    // Default skips the support check, and so does having no printer at all.
    if (value != TBRPaperSize::Default && has_printer() && !PaperSupported(value)) return false;
    paper_size_ = value;
    return true;
}

// ---------------------------------------------------------------- TBRPrinterSettings

void TBRPrinterSettings::Assign(const TPersistent* source) {
    // Only settings objects are copied field by field. Any other source goes to the base Assign.
    if (auto* s = dynamic_cast<const TBRPrinterSettings*>(source)) {
        Copies = s->Copies;
        Duplex = s->Duplex;
        Orientation = s->Orientation;
        OutputBin = s->OutputBin;
        PaperSize = s->PaperSize;
        PrinterIndex = s->PrinterIndex;
        Title = s->Title;
        FirstPage = s->FirstPage;
        LastPage = s->LastPage;
        UseStandardprinter = s->UseStandardprinter;
        ExtendedDuplex = s->ExtendedDuplex;
        MemoryLimit = s->MemoryLimit;
        PrintQuality = s->PrintQuality;
        Collate = s->Collate;
        ColorOption = s->ColorOption;
        UseCustomBinCode = s->UseCustomBinCode;
        CustomBinCode = s->CustomBinCode;
        UseCustomPaperCode = s->UseCustomPaperCode;
        CustomPaperCode = s->CustomPaperCode;
        PrintMetaFile = s->PrintMetaFile;
        return;
    }
    // Whatever the base Assign does with other sources applies here.
    TPersistent::Assign(source);
}

TClass TBRPrinterSettings::StaticClass() {
    static const TClassInfo info = core::ClassBuilder<TBRPrinterSettings, TPersistent>("TBRPrinterSettings").Build();
    return &info;
}

TClass TBandReportPrinterSettings::StaticClass() {
    using T = TBandReportPrinterSettings;
    static const TClassInfo info = [] {
        // The identifiers follow BinRows order, which is TBRBin's ordinal order, so each enum
        // name's index matches its ordinal.
        std::vector<std::string> bins;
        for (const BinRow& row : BinRows) bins.emplace_back(row.Ident);
        core::ClassBuilder<T, TBRPrinterSettings> b("TBandReportPrinterSettings");
        // Copies as report-tool print takes them; pages and the memory
        // limit not below 0; the device codes as a device mode holds them
        // (16 bits).
        constexpr double kCode = 32767;
        // The code ranges run from -32768 to 32767.
        b.Integer("Copies", &T::Copies, &T::Copies).Default(1).Range(0, 999)
            .Enum("OutputBin", bins, &T::OutputBin, &T::OutputBin).Default(int(TBRBin::Auto))
            .Bool("Duplex", &T::Duplex, &T::Duplex)
            .Integer("FirstPage", &T::FirstPage, &T::FirstPage).Range(0, 2147483647)
            .Integer("LastPage", &T::LastPage, &T::LastPage).Range(0, 2147483647)
            .Bool("UseStandardprinter", &T::UseStandardprinter, &T::UseStandardprinter)
            .Bool("UseCustomBinCode", &T::UseCustomBinCode, &T::UseCustomBinCode)
            .Integer("CustomBinCode", &T::CustomBinCode, &T::CustomBinCode).Range(-kCode - 1, kCode)
            .Integer("ExtendedDuplex", &T::ExtendedDuplex, &T::ExtendedDuplex).Range(-kCode - 1, kCode)
            .Bool("UseCustomPaperCode", &T::UseCustomPaperCode, &T::UseCustomPaperCode)
            .Integer("CustomPaperCode", &T::CustomPaperCode, &T::CustomPaperCode).Range(-kCode - 1, kCode)
            .Bool("PrintMetaFile", &T::PrintMetaFile, &T::PrintMetaFile)
            .Integer("MemoryLimit", &T::MemoryLimit, &T::MemoryLimit).Default(250000).Range(0, 2147483647)
            .Integer("PrintQuality", &T::PrintQuality, &T::PrintQuality).Range(-kCode - 1, kCode)
            .Integer("Collate", &T::Collate, &T::Collate).Range(-kCode - 1, kCode)
            .Integer("ColorOption", &T::ColorOption, &T::ColorOption).Range(-kCode - 1, kCode);
        return b.Build();
    }();
    return &info;
}

namespace report {

void RegisterPrinterSettingsClasses() {
    RegisterClasses({TBRPrinterSettings::StaticClass(), TBandReportPrinterSettings::StaticClass()});
}

void UnregisterPrinterSettingsClasses() {
    // Unregisters in the reverse of registration order, the derived class first.
    UnRegisterClass(TBandReportPrinterSettings::StaticClass());
    UnRegisterClass(TBRPrinterSettings::StaticClass());
}

}  // namespace report
