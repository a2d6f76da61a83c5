UPDATE FILA SET ESTADO = :estado, TEXTO = 'a :b '' c' WHERE ID = :id -- :nao
 AND X = :x