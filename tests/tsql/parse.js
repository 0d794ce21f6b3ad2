// Reads a JSON array of statements from standard input and writes, for each, what
// node-sql-parser's T-SQL grammar made of it: { types: [the type of each statement read] }, or
// { error: the grammar's message } when it could not read it.
'use strict';

const { Parser } = require('node-sql-parser');

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
    const parser = new Parser();
    const results = JSON.parse(input).map((sql) => {
        try {
            const ast = parser.astify(sql, { database: 'transactsql' });
            return { types: (Array.isArray(ast) ? ast : [ast]).map((statement) => statement.type) };
        } catch (error) {
            return { error: String(error && error.message ? error.message : error) };
        }
    });
    process.stdout.write(JSON.stringify(results));
});
