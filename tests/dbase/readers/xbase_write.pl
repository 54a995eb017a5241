# Writes the sample table of table_readers_test with Perl XBase.
# usage: perl xbase_write.pl TABLE.DBF 3|4   (dBASE III 0x83 or dBASE IV 0x8B, both with memos)
use strict;
use warnings;
use XBase;

my ($name, $level) = @ARGV;
my $table = XBase->create(
    name           => $name,
    version        => $level == 4 ? 0x0B : 0x03,
    field_names    => [qw(CODE QTY PRICE OK WHEN NOTE)],
    field_types    => [qw(C N N L D M)],
    field_lengths  => [25, 4, 10, 1, 8, 10],
    field_decimals => [0, 0, 2, 0, 0, 0],
) or die XBase->errstr;
$table->set_record(0, "B200 \xC4pfel", 5, 12.5, 1, '20240309', "Red\r\nBlue " . ('x' x 600)) or die $table->errstr;
$table->set_record(1, 'A100', -12, 1234567.89, 0, '', '') or die $table->errstr;
$table->set_record(2, 'C300', undef, undef, undef, '19991231', 'short') or die $table->errstr;
$table->close;
