USE Loja

DECLARE @sSELECT NVARCHAR(4000)    
DECLARE @sNomeArquivo NVARCHAR(200) 
SET @sNomeArquivo = N'Backup_Loja_'+dbo.fFormatDate('AAAAMMDD',GETDATE()) +'_'+ dbo.fFormatDate('HHmmSS',GETDATE())+'.bak'

SET @sSELECT = N'BACKUP DATABASE [Loja] TO  DISK = N''D:\Copias\'+ @sNomeArquivo +N''' WITH NOFORMAT, INIT,  NAME = N''Loja-Full Database Backup'', SKIP, NOREWIND, NOUNLOAD, STATS = 10'

EXEC(@sSELECT)

SELECT @sNomeArquivo NomeArquivo
