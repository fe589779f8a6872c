#!/usr/bin/env python3
"""The steps of tools/alcdef-batch written in Python, run in the batch's folder (OUT), and the
rules they share with it and with tools/batch-rows: the names of the reports, the reading of
GNU parallel's job logs, and the stems of the objects, which the program itself gives
(palvenor /RACINES: the observation reader's own rule).

    alcdef_batch.py conversion-command   the command of one conversion, for GNU parallel
    alcdef_batch.py run-command          the command of one run, for GNU parallel
    alcdef_batch.py jobs                 the job list of the converted files: jobs.tmp, stems.tmp
    alcdef_batch.py unfinished TOTAL     how many of the runs 1..TOTAL have not ended (joblog)
    alcdef_batch.py french N             the count N in French typography
    alcdef_batch.py summary TOTAL SECONDS PAGE_STATUS
                                         the objects without result, then the batch's summary

The program is the one of the batch, in the environment variable ALCDEF_BATCH_PROGRAM.
"""
import csv
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# The report of the conversion of alcdef/NAME.txt, and that of the run of object NUMBER of the
# converted file alcdef/BASE.obs: written once here, for the commands and for the summary.
CONVERSION_REPORT = 'reports/{name}.conversion.log'
RUN_REPORT = 'reports/{base}-{number}.log'


def conversion_report(name):
    return CONVERSION_REPORT.format(name=name)


def run_report(obs, number):
    """The report of the run of object `number` of the observation file `obs` (alcdef/BASE.obs)."""
    return RUN_REPORT.format(base=os.path.basename(obs)[:-len('.obs')], number=number)


def conversion_command():
    """GNU parallel's command of one conversion ({} the name), run from OUT."""
    return ('cd alcdef && "$ALCDEF_BATCH_PROGRAM" /ALCDEF={}.txt,{}.obs </dev/null >../'
            + conversion_report('{}') + ' 2>&1')


def run_command():
    """GNU parallel's command of one run ({1} the observation file, {2} the object; {1/.} is its
    name without folder or extension), run from OUT."""
    return ('"$ALCDEF_BATCH_PROGRAM" /FICH={1} {2} /AUTO /HTML /CONV /CSV $ALCDEF_BATCH_DRAWING '
            '</dev/null >' + RUN_REPORT.format(base='{1/.}', number='{2}') + ' 2>&1')


def french(n):
    """A count in French typography: the thousands apart by a space (1 350)."""
    return format(n, ',').replace(',', ' ')


def job_log_entries(text):
    """(sequence, status, signal, line) of each job line of a GNU parallel job log, in order."""
    for line in text.split('\n')[1:]:
        f = line.split('\t')
        if len(f) >= 9 and f[0].isdigit() and f[6].lstrip('-').isdigit():
            yield int(f[0]), int(f[6]), f[7], line


def job_log(name):
    """(status, signal) of each job of a job log, by sequence; the last line of a job counts."""
    try:
        with open(name, errors='replace') as f:
            text = f.read()
    except OSError:
        return {}
    return {seq: (status, signal) for seq, status, signal, _ in job_log_entries(text)}


def unfinished(name, total):
    """How many of the jobs 1..total of a job log have no line of a job that ended: a status 0 to
    127, no signal. A job missing from the log (GNU parallel stopped or killed) has not ended."""
    try:
        with open(name, errors='replace') as f:
            text = f.read()
    except OSError:
        text = ''
    ended = {seq for seq, status, signal, _ in job_log_entries(text) if signal == '0' and 0 <= status < 128}
    return sum(1 for seq in range(1, total + 1) if seq not in ended)


def program_stems(program, obs):
    """The stem of each object of the observation file `obs`, in order, as the program's reader
    takes it (palvenor /RACINES); None when the program could not say (its words with it)."""
    try:
        done = subprocess.run([program, '/FICH=' + obs, '/RACINES'], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    except OSError as error:
        return None, error.strerror
    said = done.stdout.decode('utf-8', errors='replace')
    if done.returncode != 0:
        return None, 'statut %d: %s' % (done.returncode, said.strip())
    stems = []
    for line in said.split('\n'):
        number, blank, stem = line.partition(' ')
        if blank and number.isdigit() and int(number) == len(stems) + 1:
            stems.append(stem)
    return stems, ''


def conversions_cut(names):
    """The conversions that did not end: one missing from the job log, killed (a signal, or a
    status above 128) or that could not write its file (a full disk)."""
    ended = job_log('conversions.log')
    cut = []
    for seq, name in enumerate(names, 1):
        status, signal = ended.get(seq, (None, '0'))
        try:
            with open(conversion_report(name), errors='replace') as f:
                report = f.read()
        except OSError:
            report = ''
        if status is None or signal != '0' or status > 128:
            cut.append('Conversion de alcdef/%s.txt (%s): pas termin\u00e9e' % (name, 'pas lanc\u00e9e' if status is None else
                       'arr\u00eat\u00e9e par un signal' if signal != '0' else 'statut %d' % status))
        elif status == 2 and "Impossible d'" in report:
            cut.append("Conversion de alcdef/%s.txt: fichier non \u00e9crit (disque plein?), %s"
                       % (name, conversion_report(name)))
    return cut


def make_jobs(program):
    """The job list: every object of every converted file, in file order, with the stem that its
    run names its files by. Two objects of one stem would share their plot files and their rows
    could not be told apart. Returns the exit status of the step: 0 the list is written, 1 two
    objects share a stem, 2 a file could not be read or written, 3 conversions did not end (the
    batch stops before its job list, and --resume makes the conversions again)."""
    with open('conversions.txt') as f:
        names = [name for name in f.read().split('\n') if name]
    cut = conversions_cut(names)
    if cut:
        for line in cut:
            print('alcdef-batch: ' + line, file=sys.stderr)
        return 3
    jobs, stems = [], []
    files = [obs for obs in ('alcdef/%s.obs' % name for name in names) if os.path.exists(obs)]
    # One short run of the program for each file, a few at a time.
    with ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        answers = list(pool.map(lambda obs: program_stems(program, obs), files))
    for obs, (found, said) in zip(files, answers):
        if found is None:
            print('alcdef-batch: les racines des objets de %s n\'ont pas pu \u00eatre lues (%s)' % (obs, said),
                  file=sys.stderr)
            return 2
        for number, stem in enumerate(found, 1):
            jobs.append('%s %d' % (obs, number))
            stems.append(stem)
    by_stem = {}
    for job, stem in zip(jobs, stems):
        by_stem.setdefault(stem, []).append(job)
    shared = {s: j for s, j in by_stem.items() if len(j) > 1}
    for stem, objects in sorted(shared.items()):
        print('alcdef-batch: objets d\'une m\u00eame racine "%s" (ils partageraient leurs fichiers): %s'
              % (stem, ', '.join(objects)), file=sys.stderr)
    if shared:
        print('alcdef-batch: chaque objet demande une racine \u00e0 lui: n\'en garder qu\'un dans le lot',
              file=sys.stderr)
        return 1
    try:
        for name, lines in (('jobs.tmp', jobs), ('stems.tmp', stems)):
            with open(name, 'w') as f:
                f.write(''.join(line + '\n' for line in lines))
    except OSError as error:
        print("alcdef-batch: impossible d'\u00e9crire la liste des passages (%s): %s" % (name, error.strerror),
              file=sys.stderr)
        return 2
    return 0


def source(name):
    """The input file of the converted file alcdef/NAME.txt, with its folder."""
    try:
        return os.readlink('alcdef/%s.txt' % name)
    except OSError:
        return 'alcdef/%s.txt' % name


REASONS = ('Pas de r', 'Aucune', 'Aucun bloc', 'introuvable', 'Impossible', 'pas admis', 'Trop peu',
           'Option', 'Fichier')


def say_reasons(report):
    try:
        for line in open(report, encoding='utf-8', errors='replace'):
            if line.startswith(REASONS):
                print('      ' + line.rstrip())
    except OSError:
        pass


def shown(status, signal):
    if signal != '0':
        return 'arr\u00eat\u00e9 par le signal %s' % signal
    return 'statut %d' % status if status <= 128 else 'arr\u00eat\u00e9 par le signal %d' % (status - 128)


def counted(status, signal):
    """A run's status as the batch counts it: 0 and 1 as they are, anything else (a failure, a
    signal) 2."""
    return status if signal == '0' and status in (0, 1) else 2


def summarise(total, seconds, own):
    """The failed conversions and the objects without result, with their status and report, then
    the summary of the batch; returns the batch's exit status (at least `own`)."""
    worst = own
    names = [n for n in open('conversions.txt').read().split('\n') if n] if os.path.exists('conversions.txt') else []
    for seq, (s, signal) in sorted(job_log('conversions.log').items()):
        if (s != 0 or signal != '0') and seq <= len(names):
            name = names[seq - 1]
            worst = max(worst, counted(s, signal))
            print('Conversion de %s: %s, %s' % (source(name), shown(s, signal), conversion_report(name)))
            say_reasons(conversion_report(name))

    jobs = [line.split(' ') for line in open('jobs.txt').read().split('\n') if line]
    runs = job_log('joblog')
    failed = [seq for seq in range(1, len(jobs) + 1) if runs.get(seq, (None, '0')) != (0, '0')]
    if failed:
        print('%s objets sur %s sans r\u00e9sultat:' % (french(len(failed)), french(total)))
    for seq in failed:
        obs, number = (jobs[seq - 1] + [''])[:2]
        report = run_report(obs, number)
        if seq in runs:
            worst = max(worst, counted(*runs[seq]))
            said = shown(*runs[seq])
        else:
            worst, said = 2, 'pas lanc\u00e9'
        print('  %s %s (%s): %s, %s' % (obs, number, source(os.path.basename(obs)[:-4]), said, report))
        say_reasons(report)

    # The summary: the table's rows by their reliability code U (by the header's names).
    by_code, without = {}, 0
    try:
        with open('palvenor.csv', encoding='utf-8', errors='replace', newline='') as f:
            for row in csv.DictReader(f):
                if not row.get('period_d'):
                    without += 1
                else:
                    code = (row.get('U') or '').strip()
                    by_code[code] = by_code.get(code, 0) + 1
    except (OSError, csv.Error):
        pass
    codes = ', '.join('U=%s: %s' % (c, french(by_code.get(c, 0))) for c in ('3', '2', '1'))
    if by_code.get(''):
        codes += ', sans U: %s' % french(by_code[''])
    rate = ', %s objets par heure' % french(round(total * 3600 / seconds)) if seconds > 0 else ''
    print('%s objets: %s, sans r\u00e9sultat: %s; en %d min %02d s%s'
          % (french(total), codes, french(without), seconds // 60, seconds % 60, rate))
    page = ', page des r\u00e9sultats: resultats.html' if os.path.exists('resultats.html') else ''
    print('Catalogue: palvenor.htm, r\u00e9sultats: palvenor.csv%s' % page)
    return worst


def main(argv):
    step = argv[1] if len(argv) > 1 else ''
    if step == 'conversion-command':
        print(conversion_command())
        return 0
    if step == 'run-command':
        print(run_command())
        return 0
    if step == 'unfinished' and len(argv) == 3:
        print(unfinished('joblog', int(argv[2])))
        return 0
    if step == 'french' and len(argv) == 3:
        print(french(int(argv[2])))
        return 0
    if step == 'jobs':
        return make_jobs(os.environ['ALCDEF_BATCH_PROGRAM'])
    if step == 'summary' and len(argv) == 5:
        return summarise(int(argv[2]), int(argv[3]), int(argv[4]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
