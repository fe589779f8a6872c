// The results table palvenor.csv: one row per analysed object, appended by each run with /CSV,
// for batch users who need the results as data.
//
// RFC 4180: fields separated by commas, a field holding a comma, a double quote or a line end
// between double quotes (its double quotes doubled), every record ended by CR LF. UTF-8 without a
// byte order mark (the program's CP437 texts are converted), a point as decimal sign. A text
// field (the name, the stem, the reason) that starts with "=", "+", "-", "@", a tab or a carriage
// return, which a spreadsheet would read as a formula, is written with an apostrophe in front
// ("'=1+2"); numbers are written as they are. The header record is written when the file is
// missing or empty, and with /INIT, which starts it anew.
#pragma once

#include <string>
#include <string_view>

inline constexpr const char* kResultsTableFile = "palvenor.csv";

// The header record's fields, in the order of every row. `object` is the object's number in its
// observation file and `file` that file, as the run named it (/FICH=): in a batch of converted
// files, where each file holds one object, the file tells the rows apart. The second period's
// columns (SEP or /SEP) follow: its period in days and hours, its amplitude (peak to peak of a
// Fourier curve, the depth of the deepest event), its kind ("fourier" or "events"), p, and its
// role: "orbit", or "rotation" when the first period is the orbit's; all empty without a search,
// only p without a period named.
inline constexpr const char* kResultsTableHeader =
    "object,name,stem,epoch_jd,period_d,period_error_d,scatter,amplitude_mag,degree,"
    "measurements,packets,first_jd,last_jd,U,alternatives_d,period_h,reason,file,"
    "second_period_d,second_period_h,second_amplitude_mag,second_kind,second_p,second_role";

// One text field of a record, protected from spreadsheets and quoted when it has to be.
std::string CsvField(std::string_view utf8Text);

// The record of the object just analysed, without its line end, from the run-wide records: an
// object without result has its identification, empty numbers, its reason and its file.
std::string ResultsTableRow();

// /INIT: palvenor.csv started anew with its header record, whatever the run's object gives.
void StartResultsTable();

// Appends the record (the header first when the file is new or empty, or with /INIT) to
// palvenor.csv in the current directory, under the file's lock (files.h).
void AppendResultsRow();
