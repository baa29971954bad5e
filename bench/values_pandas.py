#!/usr/bin/env python3
"""What each column's values say, day by day, worked out with pandas.

An independent check of `--report=csv --values`: the daily files are read
as report_pandas.py reads them, the first row at each time of the day is
taken in time order, and each value column's figures are printed as the
program prints them. Every field must agree; the mean within 1e-9
relative.

usage: values_pandas.py PROGRAM DIR [LIMITS]
"""
import os
import re
import sys

import numpy as np
import pandas as pd

import report_pandas as rp

HEADER = ('date,column,rows,numbers,empty,other,min,max,mean,flat_rows,'
          'flat_from,out_of_range,spikes')
NUMBER = r'^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$'


def read_limits(path, columns):
    limits = {}
    if path is None:
        return limits
    table = pd.read_csv(path, dtype=str, keep_default_na=False)
    for _, line in table.iterrows():
        limits[line['column']] = {key: float(line[key])
                                  for key in ('min', 'max', 'spike', 'flat')
                                  if line[key] != ''}
    return limits


def column_line(date, name, times, texts, limits):
    is_empty = texts == ''
    is_number = texts.str.match(NUMBER)
    numbers = texts.where(is_number, '0').astype(float)
    fields = [date, name, str(len(texts)), str(int(is_number.sum())),
              str(int(is_empty.sum())),
              str(int((~is_number & ~is_empty).sum()))]
    if is_number.any():
        values = numbers[is_number]
        fields += [texts[is_number][values == values.min()].iloc[0],
                   texts[is_number][values == values.max()].iloc[0],
                   '%.10g' % values.mean()]
        # A run goes on while a number equals the number before it.
        same = (is_number & is_number.shift(fill_value=False)
                & (numbers == numbers.shift()))
        run = (~same).cumsum()
        sizes = run[is_number].value_counts(sort=False).sort_index()
        longest = sizes.idxmax()
        fields += [str(int(sizes[longest])),
                   rp.clock(times[(run == longest).to_numpy()][0])]
    else:
        fields += ['', '', '', '', '']
    limit = limits.get(name, {})
    if 'min' in limit or 'max' in limit:
        out = is_number & ((numbers < limit.get('min', -np.inf))
                           | (numbers > limit.get('max', np.inf)))
        fields.append(str(int(out.sum())))
    else:
        fields.append('')
    if 'spike' in limit:
        before, after = numbers.shift(), numbers.shift(-1)
        spike = (is_number & is_number.shift(fill_value=False)
                 & is_number.shift(-1, fill_value=False)
                 & ((numbers - (before + after) / 2).abs() > limit['spike']))
        fields.append(str(int(spike.sum())))
    else:
        fields.append('')
    return ','.join(fields)


def main():
    program, folder = sys.argv[1], sys.argv[2]
    tail, header, values = rp.learn(program)
    columns = [name.strip() for name in header.split(',')[1:]]
    limits = read_limits(sys.argv[3] if len(sys.argv) > 3 else None, columns)
    pattern = re.compile(r'^(\d{4}-\d{2}-\d{2})' + re.escape(tail) + '$')
    print(HEADER)
    for name in sorted(os.listdir(folder)):
        found = pattern.match(name)
        if not found:
            continue
        date = found.group(1)
        day = rp.count_day(os.path.join(folder, name), date, header, values)
        taken = pd.DataFrame({'time': day['row_times'],
                              'line': day['row_lines'].to_numpy()})
        taken = taken[(taken.time >= 0) & (taken.time < rp.DAY)]
        taken = taken.sort_values('time', kind='stable')
        taken = taken.drop_duplicates('time', keep='first')
        cells = taken.line.str.split(',', expand=True, n=values)
        times = taken.time.to_numpy()
        for i, column in enumerate(columns):
            texts = (cells[i + 1] if len(taken) else pd.Series([], dtype=str))
            print(column_line(date, column, times,
                              texts.reset_index(drop=True), limits))
    return 0


if __name__ == '__main__':
    sys.exit(main())
