"""Tests of tools/alcdef_batch.py, the Python steps of tools/alcdef-batch: the stems of the job
list against the program's own, the report names against GNU parallel's substitution, the job
log, the refusals of the job list and the summary. Run by CTest (PALVENOR_PROGRAM names the built
program) or alone: python3 -m unittest tests/tools/alcdef_batch_test.py from the source root."""
import csv
import io
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest
from contextlib import redirect_stderr, redirect_stdout

SOURCE = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / 'tools'))
import alcdef_batch  # noqa: E402

PROGRAM = os.environ.get('PALVENOR_PROGRAM', str(SOURCE / 'build' / 'palvenor'))

# Observation files of one object or more each, and the stem the program gives each object. The
# bytes as they stand in the file: CP437 (one byte a character), or UTF-8 with a multi-byte
# sequence, which the reader transcodes to CP437 before it reads a line.
STEM_FILES = {
    # A FIS line with nothing in columns 5 to 10 names no stem: a later one does.
    'empty': (b'NOM (433) Eros\nFIS\nFIS 000433\n', ['000433']),
    # Blanks in the field are characters the reader replaces, as is every one but a letter, a
    # digit, "_", "-", "+" and "."; the field ends at column 10; the keyword is folded.
    'replaced': (b'NOM a\nFIS a/b*c d\nNOM b\nfis +-._9Z and more\nNOM c\nFIS   12\n'
                 b'NOM d\nFIS \x82t\xe9\xff!\n', ['a_b_c_', '+-._9Z', '__12', '_t___']),
    # A comment line is not read, a line ends at LF with the CR before it dropped.
    'lines': (b'NOM a\r\n;FIS zzzzzz\r\nFIS 4331\r\nNOM b\r\n', ['4331', '']),
    # Ctrl-Z ends a DOS text file: in the middle of a field, and before an object that then is
    # not one.
    'ctrl-z': (b'NOM a\nFIS ab\x1acd\nNOM b\nFIS 000002\n', ['ab']),
    # UTF-8: one character for each multi-byte sequence.
    'utf-8': ('NOM (1) Cérès\nFIS é12345\nNOM (2) Pallas\nFIS ñ-ü_ö\n'.encode('utf-8'),
              ['_12345', '_-___']),
}


def in_folder(test):
    """Runs `test` in a new temporary folder, the current directory for its time."""
    def run(self):
        here = os.getcwd()
        folder = tempfile.mkdtemp(prefix='alcdef_batch_test_')
        try:
            os.chdir(folder)
            test(self)
        finally:
            os.chdir(here)
            shutil.rmtree(folder)
    return run


def write_converted(files):
    """The folder of a batch after its conversions: alcdef/NAME.obs of each file, and the job log
    and reports of conversions that ended with status 0."""
    os.makedirs('alcdef')
    os.makedirs('reports')
    names = list(files)
    for name, data in files.items():
        pathlib.Path('alcdef/%s.obs' % name).write_bytes(data)
        pathlib.Path(alcdef_batch.conversion_report(name)).write_text('')
    pathlib.Path('conversions.txt').write_text(''.join(n + '\n' for n in names))
    log = 'Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n'
    for seq, name in enumerate(names, 1):
        log += '%d\t:\t0\t0.1\t0\t0\t0\t0\tconvert %s\n' % (seq, name)
    pathlib.Path('conversions.log').write_text(log)


def quiet(function, *arguments):
    """function(*arguments) and what it printed (standard output, standard error)."""
    out, err = io.StringIO(), io.StringIO()
    with redirect_stdout(out), redirect_stderr(err):
        result = function(*arguments)
    return result, out.getvalue(), err.getvalue()


def program_row_stem(obs, number):
    """The stem of the row that the program's own run of the object writes to palvenor.csv (a
    field that starts with a character a spreadsheet would read as a formula carries a "'")."""
    if os.path.exists('palvenor.csv'):
        os.remove('palvenor.csv')
    subprocess.run([PROGRAM, '/FICH=' + obs, str(number), '/AUTO', '/CSV'],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=False)
    with open('palvenor.csv', encoding='utf-8', newline='') as f:
        rows = list(csv.DictReader(f))
    assert len(rows) == 1, rows
    stem = rows[0]['stem']
    return stem[1:] if stem.startswith("'") else stem


class Stems(unittest.TestCase):
    @in_folder
    def test_the_job_list_has_the_stems_of_the_programs_own_runs(self):
        write_converted({name: data for name, (data, _) in STEM_FILES.items()})
        status, _, said = quiet(alcdef_batch.make_jobs, PROGRAM)
        self.assertEqual(status, 0, said)
        jobs = pathlib.Path('jobs.tmp').read_text().split('\n')[:-1]
        stems = pathlib.Path('stems.tmp').read_text().split('\n')[:-1]
        expected = [('alcdef/%s.obs %d' % (name, number), stem)
                    for name, (_, wanted) in STEM_FILES.items()
                    for number, stem in enumerate(wanted, 1)]
        self.assertEqual(list(zip(jobs, stems)), expected)
        for job, stem in zip(jobs, stems):
            obs, number = job.split(' ')
            with self.subTest(job=job):
                self.assertEqual(program_row_stem(obs, number), stem)

    @in_folder
    def test_two_objects_of_one_stem_are_refused(self):
        write_converted({'one': b'NOM a\nFIS 12 4\n', 'two': b'NOM b\nFIS 12/4\n'})
        status, _, said = quiet(alcdef_batch.make_jobs, PROGRAM)
        self.assertEqual(status, 1)
        self.assertIn('"12_4" (ils partageraient leurs fichiers): alcdef/one.obs 1, alcdef/two.obs 1', said)
        self.assertFalse(os.path.exists('jobs.tmp'))

    @in_folder
    def test_a_conversion_that_did_not_end_stops_the_job_list(self):
        write_converted({'one': b'NOM a\n', 'two': b'NOM b\n'})
        log = pathlib.Path('conversions.log').read_text().split('\n')
        pathlib.Path('conversions.log').write_text('\n'.join(log[:2]) + '\n')  # job 2 missing
        status, _, said = quiet(alcdef_batch.make_jobs, PROGRAM)
        self.assertEqual(status, 3)
        self.assertIn('Conversion de alcdef/two.txt (pas lanc\u00e9e): pas termin\u00e9e', said)

    @in_folder
    def test_a_file_the_program_cannot_read_stops_the_job_list(self):
        write_converted({'one': b'NOM a\n'})
        os.remove('alcdef/one.obs')
        os.mkdir('alcdef/one.obs')  # there, and not a file the program can read
        status, _, said = quiet(alcdef_batch.make_jobs, PROGRAM)
        self.assertEqual(status, 2)
        self.assertIn('alcdef/one.obs', said)


class Reports(unittest.TestCase):
    def test_gnu_parallel_names_the_report_the_summary_reads(self):
        for obs, number in (('alcdef/ALCDEF_433_Eros.obs', 1), ('alcdef/a.b_2.obs', 12)):
            with self.subTest(obs=obs):
                done = subprocess.run(['parallel', '--dry-run', '--colsep', ' ', alcdef_batch.run_command(),
                                       ':::', '%s %d' % (obs, number)],
                                      stdout=subprocess.PIPE, check=True, text=True)
                self.assertIn(' >%s 2>&1' % alcdef_batch.run_report(obs, number), done.stdout)
                self.assertIn('/FICH=%s %d /AUTO' % (obs, number), done.stdout)
        done = subprocess.run(['parallel', '--dry-run', alcdef_batch.conversion_command(), ':::', 'x_1'],
                              stdout=subprocess.PIPE, check=True, text=True)
        self.assertIn('/ALCDEF=x_1.txt,x_1.obs </dev/null >../%s 2>&1'
                      % alcdef_batch.conversion_report('x_1'), done.stdout)


class JobLog(unittest.TestCase):
    def test_entries_are_the_job_lines(self):
        text = ('Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n'
                '2\t:\t0\t1\t0\t0\t1\t0\trun b\n'
                '1\t:\t0\t1\t0\t0\t-1\t9\trun a\n'
                'cut\tshort\n'
                '3\t:\t0\t1\t0\t0\tx\t0\trun c\n')
        entries = [entry[:3] for entry in alcdef_batch.job_log_entries(text)]
        self.assertEqual(entries, [(2, 1, '0'), (1, -1, '9')])

    @in_folder
    def test_a_run_has_ended_with_a_status_below_128_and_no_signal(self):
        pathlib.Path('joblog').write_text(
            'Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n'
            '1\t:\t0\t1\t0\t0\t1\t0\trun\n'     # ended, without result
            '2\t:\t0\t1\t0\t0\t0\t15\trun\n'    # its shell killed
            '3\t:\t0\t1\t0\t0\t137\t0\trun\n'   # the program killed
            '4\t:\t0\t1\t0\t0\t0\t15\trun\n'    # killed, then run again by --resume
            '4\t:\t0\t1\t0\t0\t2\t0\trun\n')    # (job 5 never started)
        self.assertEqual([alcdef_batch.unfinished('joblog', total) for total in (1, 3, 4, 5)], [0, 2, 2, 3])
        self.assertEqual(alcdef_batch.unfinished('missing', 2), 2)

    def test_french_counts(self):
        self.assertEqual([alcdef_batch.french(n) for n in (0, 999, 1000, 1234567)],
                         ['0', '999', '1 000', '1 234 567'])


class Summary(unittest.TestCase):
    @in_folder
    def test_the_objects_without_result_and_the_counts(self):
        write_converted({'one': b''})
        pathlib.Path('jobs.txt').write_text('alcdef/one.obs 1\nalcdef/one.obs 2\nalcdef/one.obs 3\n')
        pathlib.Path('joblog').write_text(
            'Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n'
            '1\t:\t0\t1\t0\t0\t0\t0\trun\n2\t:\t0\t1\t0\t0\t1\t0\trun\n')
        pathlib.Path(alcdef_batch.run_report('alcdef/one.obs', 2)).write_text(
            'un\nTrop peu de mesures\n', encoding='utf-8')
        pathlib.Path('palvenor.csv').write_text('object,period_d,U\r\n1,0.2,3\r\n2,,\r\n')
        status, out, _ = quiet(alcdef_batch.summarise, 3, 60, 0)
        self.assertEqual(status, 2)  # object 3 was not started
        self.assertEqual(out.split('\n')[:6], [
            '2 objets sur 3 sans r\u00e9sultat:',
            '  alcdef/one.obs 2 (alcdef/one.txt): statut 1, reports/one-2.log',
            '      Trop peu de mesures',
            '  alcdef/one.obs 3 (alcdef/one.txt): pas lanc\u00e9, reports/one-3.log',
            '3 objets: U=3: 1, U=2: 0, U=1: 0, sans r\u00e9sultat: 1; en 1 min 00 s, 180 objets par heure',
            'Catalogue: palvenor.htm, r\u00e9sultats: palvenor.csv'])


if __name__ == '__main__':
    unittest.main()
